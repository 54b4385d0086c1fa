/*
 * Keeps the logo grid's rows as indexes into the company catalogue, filtered by findCompanyLogos,
 * plus the file of the current logo so its tile can be marked. logoAt and rowOf translate between
 * rows and catalogue entries.
 */
#include "ui/panels/logo_picker_model.h"

#include "workspace/company_logos.h"

namespace tarmelo {

// Starts from the empty search, so a fresh model already lists what findCompanyLogos returns for
// no text.
LogoPickerModel::LogoPickerModel(QObject* parent) : QAbstractListModel(parent) { setSearch({}); }

void LogoPickerModel::setSearch(const QString& text) {
    QList<int> entries = findCompanyLogos(text);
    // An unchanged result skips a model reset and the full relayout it causes.
    if (entries == m_entries)
        return;
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void LogoPickerModel::setCurrentFile(const QString& file) {
    if (file == m_current)
        return;
    // The old row is looked up before m_current changes, so both the tile losing the mark and the
    // tile gaining it repaint. A row of -1 (not in the current search) is skipped.
    const int before = rowOf(m_current);
    m_current = file;
    for (int row : {before, rowOf(m_current)})
        if (row >= 0)
            Q_EMIT dataChanged(index(row), index(row), {CurrentRole});
}

const CompanyLogo& LogoPickerModel::logoAt(int row) const { return companyLogos()[m_entries[row]]; }

int LogoPickerModel::rowOf(const QString& file) const {
    if (file.isEmpty())
        return -1;
    for (int row = 0; row < m_entries.size(); ++row)
        if (logoAt(row).file == file)
            return row;
    return -1;
}

int LogoPickerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant LogoPickerModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const CompanyLogo& logo = logoAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return logo.name;
    case FileRole:
        return logo.file;
    case CurrentRole:
        return !m_current.isEmpty() && logo.file == m_current;
    default:
        return {};
    }
}

}  // namespace tarmelo
