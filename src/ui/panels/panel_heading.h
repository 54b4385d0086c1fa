#pragma once

class QHBoxLayout;
class QLabel;
class QString;

namespace tarmelo {

// A side panel's heading: its title on the left, the count badge on the right. `badge` receives
// the badge, showing "0".
QHBoxLayout* panelHeading(const QString& title, QLabel*& badge);

// A heading without a badge, for a section inside a panel.
QLabel* panelHeading(const QString& title);

}  // namespace tarmelo
