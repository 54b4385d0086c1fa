#pragma once

#include <QList>
#include <QString>

namespace tarmelo {

// One in-game company of ETS2 whose logo the banner can show.
struct CompanyLogo {
    QString id;    // companyLogoId(name)
    QString name;  // as shown, often with the Cyrillic name after a slash or in parentheses
    QString file;  // the asset path of the picture, companyLogoFile(id)
};

// The fixed catalogue, in the order shown (229 entries).
const QList<CompanyLogo>& companyLogos();

// The id a company's name gives: lower case, "&" as "and", each run of characters other than
// a–z and 0–9 one hyphen, no hyphen at either end. "Sag & Tre" gives "sag-and-tre"; a name
// without any of those letters or digits gives an empty id.
QString companyLogoId(const QString& name);

// "companies/<id>.png". The pictures are WebP whatever the name says; they are decoded by content.
QString companyLogoFile(const QString& id);

// The positions in companyLogos() of the entries a search text finds, in catalogue order. The text
// is trimmed and lower-cased; empty finds everything, otherwise an entry is found when its
// lower-cased name or its id contains the text.
QList<int> findCompanyLogos(const QString& search);

}  // namespace tarmelo
