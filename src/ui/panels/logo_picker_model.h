#pragma once

#include <QAbstractListModel>

namespace tarmelo {

struct CompanyLogo;

// The catalogue entries a search finds, in catalogue order, and which of them is the current logo.
class LogoPickerModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { FileRole = Qt::UserRole, CurrentRole };

    explicit LogoPickerModel(QObject* parent = nullptr);

    // Applies the search rule of findCompanyLogos.
    void setSearch(const QString& text);
    // The `file` of the current logo: its tile is highlighted.
    void setCurrentFile(const QString& file);
    const CompanyLogo& logoAt(int row) const;
    // The row showing `file`, or -1.
    int rowOf(const QString& file) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<int> m_entries;
    QString m_current;
};

}  // namespace tarmelo
