/*
 * Defines lcEditor, the Qt logging category "tarmelo.editor", for editor diagnostics.
 */
#include "editor/editor_log.h"

Q_LOGGING_CATEGORY(lcEditor, "tarmelo.editor")
