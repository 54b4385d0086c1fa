/*
 * Builds the fixed logo catalogue from one embedded text of names. Each name gives an id of
 * lowercase letters, digits and dashes, and the id gives a relative image path. The list is built
 * once on first use and kept for the program's life. Searches return indices into that list.
 */
#include "workspace/company_logos.h"

#include <QRegularExpression>

namespace tarmelo {

namespace {

// The catalogue's names, one a line, in catalogue order; the ids and files follow from them.
constexpr char kCompanyNames[] = R"names(
"Mammoth" Meat Processing Plant ("Мамонт" Мясокомбинат)
AA - Auto di Alonso
ACC
ACI SRL
Adrica
AeroBaltica
Agregados, S.A.
Agrominta UAB
AgroNord
AI Automotive
All-Russian Glass Company ( Всероссийская стекольная компания)
Alumcore
Aluxion
APP
Associated Nordic Ports
Ateria
Balkan Loco
Balteus Yachts / Балтеус Яхты
Baltic Metallurgy
Baltomorsk / Балтоморск
Baltrak Lojistik
Bâtisse
BCP
Beaver Doses (ДОЗ Бобр)
Betunija
BHB - La Raffinerie
BHV
Björk
BLT / БЛТ
BOISSERIE J-P
Borealis Shipyard
Bosfir Komerc
Brawen Transport
Brodo Rijeka
BTS Petrol
Byggpro
Cantera Ibérica
Canteras del Sur
Cantiere Navale
Cargotras
Casa Olivera
Celler Construction Group
Cemeltex / Цемелтекс
Cesare Supermercato
Cesta, S.L.
CGLA
Charmey
Chimi
CNP
Comoto
Construcciones Elcano, S.L.
Container Port / Контейнерный Пункт
Cortiça Prima
Costruzione di Edifici
Crno Drvo
Dacha (Дача)
Dans le Jardin
Deutsche Frachthäfen (DFH)
DomDepo / ДомДепо
Drekkar Trans
Dulcis
DunaVia
Éco
Eliarchos
Engeron
Eolo Lines
EPPA
Eskadra (Ескадра)
Estonian Paper AS
Eumefa
EuroAcres
Euroflow Ports
EuroGoodies
Evikši ZS
Exomar
Fallow Cargo
Fattoria Felice
VUR
Feldbinder
Finist Logistics (Логистика Финист)
Finnish Tyres / Финские Шины
Fjoste
FLE
Freyr
FUI SpA
Gallia Ferries
Globeur
GNT
Gomme du Monde
Granoro
Gryfoil
Hannover Expo (ITS)
Hotel Artemia
Huerta del Mar Menor, S.L.
Huilant
Iberatómica
IBP
Icaria
IKA Bohag / ИКА Мебель
INI
ITCC
Jastuk
Kaarfor
Karkot (Каркот)
Kathode
Kivisydän Betoni
Konstnorr
Krone
Ladoga Auto / Ладога Авто
Larus
Lateds
Latvijas Vagonu Rūpnīca
Lavish Foods
Lefko
Libellula
Lintukainen Oy
Lisette Logistics
LkwLog GmbH
Log n Stick
Logística Atlântica
Low Field
Maatila Egres
Marina
MarmoSpA
Medas
Metallis
Mjölnir Mining
MS Stein
MVM Carrière
NADA
NBFC
NCH / НКХ
Nectarine (Нектарин)
NOFEBA
Nordic Crown
Nordic Stenbrott
Norrfood
Norrsken
Norse Rail
Nos Pâturages
Noskonitta
Novoneft (Новонефть)
NS Chemicals / НС Химия
NS Oil / НС Ойл
Nucléon
Nutri Mølle
Ocean Solution Group
Õnnelik Talu
Ortiz
Oțel Impecabil
PEGI
PIAC
Polar Fish
Polaris Lines
Pomeranian Pulp and Paper Mill (Поморский ЦБК)
Port de Conteneur
Posped
PP Chimica Italia
Primel
Propos Holding (Пропос холдинг)
QuadrelliSpA
Radus / Радус
Renar Logistik
Renat
Renor
Rimaf
Rock Eater
Rosmark / Росмарк
Rosselkhoz Baton (Россельхоз Батон)
RT LOG
Rump
S.A.L. S.R.L.
Sag & Tre
SAL
Sanbuilders
Scania (Logistics)
Scout
SCS Paper
SellPlan
Shipyard Livadiya (Судостроительный завод Ливадия)
Shuttle Cola
Skog Paperworks
Slava Auto
SNL (СНЛ)
Spinelli
Sporklift
Steinbruch
Stokes
Stronghold
Subse
Suikersmij
SuperCesta
Suprema / Супрема
Syllurgy
SysChema
Taiga (Тайга)
TDC Auto Terminal
TE Logistica
Terminal Container
Tesoro Gustoso
Timber Turtle
TQG
Trade Market İstanbul
Tradeaux
Train Foundry
Trameri
TransiNet
Transportes Caballería
Trasporti Mediterraneo
Tree-ET
TS Atlas
TTK
Ukko Voima
Vagonstroy Tikhvin (Вагонстрой Тихвин)
Vanha Kivi / Старый Камень
Varangian Motors (Варяг моторс)
Vesna
Viljo Paperitehdas Oy
Villco
Vilniaus Popieriaus Fabrikas
Vitas Power
Voitureux
Volvo Trucks
VPC
WGCC
Wilnet Transport
Διμιτριωu A.E.
Χριστοπουλος Οικοδομικα
Зелëные Поля OOO
)names";

}  // namespace

QString companyLogoId(const QString& name) {
    // Any run of characters other than ASCII lowercase letters and digits becomes one dash, so
    // letters outside ASCII count as separators too.
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    QString id = name.toLower();
    // '&' becomes "and" before the dash replacement, which would otherwise swallow it.
    id.replace(QLatin1Char('&'), QLatin1String("and"));
    id.replace(others, QStringLiteral("-"));
    qsizetype from = 0;
    qsizetype to = id.size();
    // Dashes are trimmed from both ends. "  A & B (x)  " lowers to "  a & b (x)  ", then becomes
    // "-a-and-b-x-" and finally "a-and-b-x". A name with no ASCII letter or digit gives an empty
    // id.
    while (from < to && id[from] == QLatin1Char('-'))
        ++from;
    while (to > from && id[to - 1] == QLatin1Char('-'))
        --to;
    return id.mid(from, to - from);
}

// A relative path: "companies/" plus the id plus ".png".
QString companyLogoFile(const QString& id) { return QStringLiteral("companies/") + id + QStringLiteral(".png"); }

const QList<CompanyLogo>& companyLogos() {
    // A function-local static, built once on the first call. The returned reference stays valid
    // for the program's life.
    static const QList<CompanyLogo> logos = [] {
        QList<CompanyLogo> list;
        // The raw text starts and ends with a line break, and SkipEmptyParts drops the empty lines
        // those would give.
        for (const QString& line : QString::fromUtf8(kCompanyNames).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString id = companyLogoId(line);
            list.append({id, line, companyLogoFile(id)});
        }
        return list;
    }();
    return logos;
}

QList<int> findCompanyLogos(const QString& search) {
    // Trimmed and lowercased once, then matched as a substring of each lowercased name or of each
    // id. An empty search returns every index in catalogue order.
    const QString text = search.trimmed().toLower();
    const QList<CompanyLogo>& logos = companyLogos();
    QList<int> found;
    for (int i = 0; i < logos.size(); ++i)
        if (text.isEmpty() || logos[i].name.toLower().contains(text) || logos[i].id.contains(text))
            found.append(i);
    return found;
}

}  // namespace tarmelo
