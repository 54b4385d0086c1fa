#include "project/project_file.h"

#include "core/app_version.h"
#include "core/blobs_and_pictures.h"
#include "core/file_error.h"
#include "model/limits.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QSet>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/quazipnewinfo.h>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lcProject, "tarmelo.workspace.project")

namespace tarmelo {

namespace {

const QString kManifestName = QStringLiteral("manifest.json");
const QString kFormatName = QStringLiteral("tarmelo-project");

const QString kForeign = QStringLiteral("无法打开：这不是 Tarmelo 项目文件。");
const QString kDamaged = QStringLiteral("无法打开：项目文件已损坏或不完整。");
const QString kNewer = QStringLiteral("无法打开：这个项目由更新版本的 Tarmelo 保存，请先更新程序。");
const QString kUnsafe = QStringLiteral("无法打开：项目文件中有指向其文件夹之外的条目（%1），已拒绝。");
const QString kBadPicture = QStringLiteral("无法打开：项目中的图片「%1」无法读取。");
const QString kOutOfRange = QStringLiteral("无法打开：项目中有超出合理范围的坐标或尺寸。");

// Far above any real project, below what would exhaust memory on reading.
constexpr qint64 kMaxManifestBytes = qint64(64) << 20;
constexpr qint64 kMaxEntryBytes = qint64(512) << 20;
constexpr qint64 kPictureHeadBytes = qint64(256) << 10;
// Past this the archive needs ZIP64 records; below it the plain form reads everywhere.
constexpr qint64 kZip64Threshold = qint64(0xf0000000);

// --- writing -------------------------------------------------------------------------------------

QString extensionFor(const QByteArray& bytes) {
    const QByteArray format = pictureFormat(bytes);
    if (format == "jpeg")
        return QStringLiteral("jpg");
    return format.isEmpty() ? QStringLiteral("bin") : QString::fromLatin1(format);
}

QByteArray pngOf(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// Gives every distinct picture one entry; the manifest names entries, not handles.
class EntryTable {
public:
    explicit EntryTable(const QHash<QString, QByteArray>& pictures) : m_pictures(pictures) {}

    // The entry for the bytes behind `ref`, or for `fallback` encoded when they are gone.
    QString entryFor(const QString& ref, const QImage& fallback = {}) {
        const auto known = m_names.constFind(ref);
        if (known != m_names.cend())
            return *known;
        QByteArray bytes = m_pictures.value(ref);
        if (bytes.isEmpty() && !fallback.isNull())
            bytes = pngOf(fallback);
        if (bytes.isEmpty())
            return {};
        const QString name =
            QLatin1String(kProjectPictureFolder) + QString::number(m_entries.size() + 1) + '.' + extensionFor(bytes);
        m_names.insert(ref, name);
        m_entries.append({name, bytes});
        return name;
    }
    // A reference as the manifest keeps it: an entry for handles, the path for assets.
    QJsonValue refValue(const QString& ref) {
        if (!isBlob(ref))
            return ref;
        const QString entry = entryFor(ref);
        return entry.isEmpty() ? QJsonValue() : QJsonValue(entry);
    }
    const QList<std::pair<QString, QByteArray>>& entries() const { return m_entries; }

private:
    const QHash<QString, QByteArray>& m_pictures;
    QHash<QString, QString> m_names;
    QList<std::pair<QString, QByteArray>> m_entries;
};

QJsonValue toJson(const QString& v) { return v; }
QJsonValue toJson(bool v) { return v; }
QJsonValue toJson(double v) { return v; }
QJsonArray toJson(const Point& p) { return {p.x, p.y}; }

QJsonValue toJson(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

#define TARMELO_SETTING_TO_JSON(type, name, init) object.insert(QStringLiteral(#name), toJson(settings.name));

QJsonObject settingsToJson(const MapSettings& settings, EntryTable& entries) {
    QJsonObject object;
    TARMELO_MAP_SETTINGS_FIELDS(TARMELO_SETTING_TO_JSON)
    // An uploaded logo travels as an entry; one whose bytes are gone is left out with its name.
    if (settings.logoImage) {
        const QJsonValue logo = entries.refValue(*settings.logoImage);
        object.insert(QStringLiteral("logoImage"), logo);
        if (logo.isNull())
            object.insert(QStringLiteral("logoName"), QJsonValue());
    }
    return object;
}

QJsonArray toJson(const Polygon& points) {
    QJsonArray array;
    for (const Point& p : points)
        array.append(toJson(p));
    return array;
}
// An absent optional field is left out of the file.
template <typename T>
void insertField(QJsonObject& object, const char* name, const T& value) {
    object.insert(QLatin1String(name), toJson(value));
}
template <typename T>
void insertField(QJsonObject& object, const char* name, const std::optional<T>& value) {
    if (value)
        insertField(object, name, *value);
}

#define TARMELO_RECORD_TO_JSON(type, name, init, role) TARMELO_IF_SAVED(role, insertField(object, #name, record.name);)

QJsonObject slotToJson(const Slot& record) {
    QJsonObject object{{"id", record.id}};
    TARMELO_SLOT_FIELDS(TARMELO_RECORD_TO_JSON)
    return object;
}

QJsonObject layerToJson(const Layer& record, EntryTable& entries) {
    QJsonObject object{{"id", record.id}};
    TARMELO_LAYER_FIELDS(TARMELO_RECORD_TO_JSON)
    // Preset icons keep their asset path as source and carry their picture as well, so the map
    // looks the same whatever a later program ships.
    const QString picture = entries.entryFor(record.src, record.bitmap);
    object.insert(QStringLiteral("src"), isBlob(record.src) ? QJsonValue(picture) : QJsonValue(record.src));
    object.insert(QStringLiteral("picture"), picture);
    return object;
}

QJsonObject shapeToJson(const Shape& record) {
    QJsonObject object{{"id", record.id}};
    TARMELO_SHAPE_FIELDS(TARMELO_RECORD_TO_JSON)
    return object;
}

QByteArray manifestOf(const ProjectContent& content, EntryTable& entries) {
    QJsonArray images;
    for (const ImageDocument& doc : content.state.images) {
        QJsonArray slots, layers, shapes;
        for (const Slot& slot : doc.slots)
            slots.append(slotToJson(slot));
        for (const Layer& layer : doc.overlays)
            layers.append(layerToJson(layer, entries));
        for (const Shape& shape : doc.shapes)
            shapes.append(shapeToJson(shape));
        images.append(QJsonObject{{"id", doc.id},
                                  {"fileName", doc.fileName},
                                  {"picture", entries.entryFor(doc.src, doc.bitmap)},
                                  {"width", doc.width},
                                  {"height", doc.height},
                                  {"slots", slots},
                                  {"overlays", layers},
                                  {"shapes", shapes},
                                  {"settings", settingsToJson(doc.settings, entries)}});
    }
    QJsonObject root{{"format", kFormatName},
                     {"version", kProjectFormatVersion},
                     {"savedBy", QStringLiteral("Tarmelo ") + QLatin1String(appVersion)},
                     {"activeId", content.state.activeId},
                     {"defaultSettings", settingsToJson(content.state.defaultSettings, entries)},
                     {"images", images}};
    if (!content.projectPath.isEmpty())
        root.insert(QStringLiteral("projectPath"), content.projectPath);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool writeEntry(QuaZip& zip, const QString& name, const QByteArray& bytes, bool compress) {
    QuaZipFile file(&zip);
    QuaZipNewInfo info(name);
    info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::ReadOther);
    // Pictures are compressed already; storing them saves time and nothing else.
    if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, compress ? Z_DEFLATED : 0, compress ? 6 : 0))
        return false;
    const bool written = file.write(bytes) == bytes.size();
    file.close();
    return written && file.getZipError() == ZIP_OK;
}

// --- reading -------------------------------------------------------------------------------------

// A failed check of the manifest; the reader turns it into the message for the user.
struct Invalid {
    QString message;
};

QJsonValue field(const QJsonObject& object, const char* name) { return object.value(QLatin1String(name)); }

QString text(const QJsonObject& object, const char* name) {
    const QJsonValue v = field(object, name);
    if (!v.isString())
        throw Invalid{kDamaged};
    return v.toString();
}

QString id(const QJsonObject& object, QSet<QString>& seen) {
    QString value = text(object, "id");
    if (value.isEmpty() || seen.contains(value))
        throw Invalid{kDamaged};
    seen.insert(value);
    return value;
}

double number(const QJsonValue& v) {
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        throw Invalid{kDamaged};
    return v.toDouble();
}
double number(const QJsonObject& object, const char* name) { return number(field(object, name)); }

QJsonArray array(const QJsonValue& v) {
    if (!v.isArray())
        throw Invalid{kDamaged};
    return v.toArray();
}

QJsonObject object(const QJsonValue& v) {
    if (!v.isObject())
        throw Invalid{kDamaged};
    return v.toObject();
}

Point point(const QJsonValue& v) {
    const QJsonArray xy = array(v);
    if (xy.size() != 2)
        throw Invalid{kDamaged};
    return {number(xy[0]), number(xy[1])};
}

// A picture the archive must hold.
QString entryRef(const QString& ref, QSet<QString>& wanted) {
    if (!ref.startsWith(QLatin1String(kProjectPictureFolder)) || !isSafeEntryName(ref))
        throw Invalid{kDamaged};
    wanted.insert(ref);
    return ref;
}

// A picture reference from the manifest: an entry of the archive, or a path among the program's
// assets. Anything else (a handle of another run, an address elsewhere) is refused.
QString pictureRef(const QString& ref, QSet<QString>& wanted) {
    if (ref.startsWith(QLatin1Char('/')) && !ref.contains(QLatin1String("..")))
        return ref;
    return entryRef(ref, wanted);
}

void read(const QJsonValue& v, QString& out) {
    if (!v.isString())
        throw Invalid{kDamaged};
    out = v.toString();
}
void read(const QJsonValue& v, bool& out) {
    if (!v.isBool())
        throw Invalid{kDamaged};
    out = v.toBool();
}
void read(const QJsonValue& v, double& out) { out = number(v); }
void read(const QJsonValue& v, std::optional<QString>& out) {
    if (v.isNull()) {
        out.reset();
        return;
    }
    QString value;
    read(v, value);
    out = value;
}

// Fields a file leaves out keep their built-in defaults.
#define TARMELO_SETTING_FROM_JSON(type, name, init)                                                                    \
    if (const QJsonValue v = object.value(QStringLiteral(#name)); !v.isUndefined())                                    \
        read(v, settings.name);

MapSettings settingsFrom(const QJsonObject& object, QSet<QString>& wanted) {
    MapSettings settings;
    TARMELO_MAP_SETTINGS_FIELDS(TARMELO_SETTING_FROM_JSON)
    if (settings.logoImage)
        settings.logoImage = pictureRef(*settings.logoImage, wanted);
    return settings;
}

void read(const QJsonValue& v, Point& out) { out = point(v); }
void read(const QJsonValue& v, Polygon& out) {
    out.clear();
    for (const QJsonValue& p : array(v))
        out.append(point(p));
}
// A record's field: a required one must be there; an optional one may be missing or null.
template <typename T>
void readField(const QJsonObject& object, const char* name, T& out) {
    read(field(object, name), out);
}
template <typename T>
void readField(const QJsonObject& object, const char* name, std::optional<T>& out) {
    const QJsonValue v = field(object, name);
    if (v.isUndefined() || v.isNull()) {
        out.reset();
        return;
    }
    T value;
    read(v, value);
    out = std::move(value);
}

#define TARMELO_RECORD_FROM_JSON(type, name, init, role) TARMELO_IF_SAVED(role, readField(o, #name, record.name);)

Slot slotFrom(const QJsonObject& o, QSet<QString>& ids) {
    Slot record;
    record.id = id(o, ids);
    TARMELO_SLOT_FIELDS(TARMELO_RECORD_FROM_JSON)
    return record;
}

Layer layerFrom(const QJsonObject& o, QSet<QString>& ids, QSet<QString>& wanted, QString& picture) {
    Layer record;
    record.id = id(o, ids);
    TARMELO_LAYER_FIELDS(TARMELO_RECORD_FROM_JSON)
    record.src = pictureRef(text(o, "src"), wanted);
    picture = entryRef(text(o, "picture"), wanted);
    return record;
}

Shape shapeFrom(const QJsonObject& o, QSet<QString>& ids) {
    Shape record;
    record.id = id(o, ids);
    TARMELO_SHAPE_FIELDS(TARMELO_RECORD_FROM_JSON)
    return record;
}

// The pictures each record needs decoded, by entry.
struct PictureUse {
    QString entry;
    int image = 0;
    int layer = -1;  // -1: the screenshot itself
};

struct Manifest {
    ProjectContent content;
    QSet<QString> wanted;
    QList<PictureUse> uses;
};

int dimension(const QJsonObject& o, const char* name) {
    const double v = number(o, name);
    if (v < 1 || v > kMaxPictureSide || v != std::floor(v))
        throw Invalid{kDamaged};
    return int(v);
}

Manifest parseManifest(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcProject) << "manifest is no JSON:" << error.errorString();
        throw Invalid{kDamaged};
    }
    if (!doc.isObject() || doc.object().value(QStringLiteral("format")) != kFormatName)
        throw Invalid{kForeign};
    const QJsonObject root = doc.object();
    const QJsonValue version = root.value(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) || version.toDouble() < 1)
        throw Invalid{kDamaged};
    if (version.toDouble() > kProjectFormatVersion)
        throw Invalid{kNewer};

    Manifest m;
    m.content.state.activeId = text(root, "activeId");
    m.content.state.defaultSettings = settingsFrom(object(field(root, "defaultSettings")), m.wanted);
    if (!withinGeometryLimits(m.content.state.defaultSettings, geometryLimit(kMaxPictureSide, kMaxPictureSide)))
        throw Invalid{kOutOfRange};
    if (const QJsonValue path = field(root, "projectPath"); !path.isUndefined())
        read(path, m.content.projectPath);
    QSet<QString> imageIds;
    for (const QJsonValue& value : array(field(root, "images"))) {
        const QJsonObject o = object(value);
        ImageDocument doc;
        doc.id = id(o, imageIds);
        doc.fileName = text(o, "fileName");
        doc.src = entryRef(text(o, "picture"), m.wanted);
        doc.width = dimension(o, "width");
        doc.height = dimension(o, "height");
        const int index = int(m.content.state.images.size());
        m.uses.append({doc.src, index, -1});
        QSet<QString> slotIds, layerIds, shapeIds;
        for (const QJsonValue& slot : array(field(o, "slots")))
            doc.slots.append(slotFrom(object(slot), slotIds));
        for (const QJsonValue& layer : array(field(o, "overlays"))) {
            QString picture;
            doc.overlays.append(layerFrom(object(layer), layerIds, m.wanted, picture));
            m.uses.append({picture, index, int(doc.overlays.size() - 1)});
        }
        for (const QJsonValue& shape : array(field(o, "shapes")))
            doc.shapes.append(shapeFrom(object(shape), shapeIds));
        doc.settings = settingsFrom(object(field(o, "settings")), m.wanted);
        // Checked apart from reading the fields: what is read whole may still be out of reach.
        if (!withinGeometryLimits(doc))
            throw Invalid{kOutOfRange};
        m.content.state.images.append(std::move(doc));
    }
    return m;
}

// Reads one whole entry, at most `limit` bytes; nothing when it is missing, too large, shorter
// than it says or fails its checksum.
std::optional<QByteArray> readEntry(QuaZip& zip, const QString& name, qint64 limit) {
    if (!zip.setCurrentFile(name, QuaZip::csSensitive))
        return std::nullopt;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.usize();
    if (size < 0 || size > limit) {
        file.close();
        return std::nullopt;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    // The checksum is checked on close, and only once everything announced was read.
    char extra;
    const bool longer = got == size && file.read(&extra, 1) > 0;
    file.close();
    if (got != size || longer || file.getZipError() != UNZ_OK)
        return std::nullopt;
    return bytes;
}

// What reading one picture entry will take: its bytes, as the archive's directory announces
// them, and the decoded picture its header promises (0 when the header does not say).
struct EntryPlan {
    qint64 bytes = 0;
    qint64 decoded = 0;
    bool picture = true;  // false: the head is no picture we read, or announces one past the limits
};

std::optional<EntryPlan> planEntry(QuaZip& zip, const QString& name) {
    if (!zip.setCurrentFile(name, QuaZip::csSensitive))
        return std::nullopt;
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info) || info.uncompressedSize > quint64(kMaxEntryBytes))
        return std::nullopt;
    EntryPlan plan{qint64(info.uncompressedSize), 0};
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Headers sit at the start; a JPEG's may follow some metadata.
    const QByteArray head = file.read(std::min<qint64>(plan.bytes, kPictureHeadBytes));
    file.close();
    const QSize size = announcedPictureSize(head);
    if (size.isValid())
        plan.decoded = qint64(size.width()) * size.height() * 4;
    plan.picture = !pictureFormat(head).isEmpty() && (!size.isValid() || withinPictureLimits(size));
    return plan;
}

QString tooLargeFor(qint64 bytes) {
    const double gigabytes = std::max(0.1, double(bytes) / double(qint64(1) << 30));
    return QStringLiteral("项目过大：需要约 %1 GB 内存").arg(gigabytes, 0, 'f', 1);
}

}  // namespace

bool isSafeEntryName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char(':')))
        return false;
    for (QChar c : name)
        if (c.category() == QChar::Other_Control)
            return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // A folder entry ends in "/": its last part is the only empty one allowed.
        if (part.isEmpty() && i == parts.size() - 1 && i > 0)
            continue;
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

std::optional<QString> writeProject(QSaveFile& file, const ProjectContent& content) {
    EntryTable entries(content.pictures);
    const QByteArray manifest = manifestOf(content, entries);
    qint64 total = manifest.size();
    for (const auto& entry : entries.entries())
        total += entry.second.size();

    if (!file.isOpen() && !file.open(QIODevice::WriteOnly))
        return describeFileError(file.errorString());
    {
        QuaZip zip(&file);
        zip.setAutoClose(false);
        zip.setZip64Enabled(total > kZip64Threshold);
        zip.setUtf8Enabled(true);
        if (!zip.open(QuaZip::mdCreate)) {
            const QString reason = describeFileError(file.errorString());
            file.cancelWriting();
            return reason;
        }
        bool ok = writeEntry(zip, kManifestName, manifest, true);
        for (const auto& [name, bytes] : entries.entries()) {
            if (!ok)
                break;
            ok = writeEntry(zip, name, bytes, false);
        }
        zip.close();
        if (!ok || zip.getZipError() != ZIP_OK) {
            // The cause first: cancelling replaces it with "cancelled by the application".
            const QString system = file.errorString();
            const QString reason = file.error() == QFileDevice::NoError && fileErrorCause(system).isEmpty()
                                       ? QStringLiteral("写入失败")
                                       : describeFileError(system);
            file.cancelWriting();
            return reason;
        }
    }
    if (!file.commit())
        return describeFileError(file.errorString());
    return std::nullopt;
}

std::optional<QString> writeProjectFile(const QString& path, const ProjectContent& content) {
    QSaveFile file(path);
    if (const std::optional<QString> reason = writeProject(file, content))
        return QStringLiteral("无法保存项目：") + *reason;
    return std::nullopt;
}

qint64 openingMemoryBudget() {
    qint64 physical = 0;
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        physical = qint64(pages) * pageSize;
#endif
    // A quarter of the machine leaves room for the program's own copies while editing.
    return physical > 0 ? physical / 4 : qint64(2) << 30;
}

ProjectReadResult readProjectFile(const QString& path, qint64 memoryBudget) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("无法打开项目文件：") + describeFileError(file.errorString())};
    return readProject(&file, memoryBudget);
}

ProjectReadResult readProject(QIODevice* device, qint64 memoryBudget) {
    const auto failure = [](const QString& message) { return ProjectReadResult{std::nullopt, message}; };
    // A ZIP archive begins with a local header, or is an empty one with its end record alone.
    const QByteArray magic = device->peek(4);
    const bool looksLikeZip = magic == QByteArrayLiteral("PK\x03\x04") || magic == QByteArrayLiteral("PK\x05\x06");
    if (!looksLikeZip)
        return failure(kForeign);

    QuaZip zip(device);
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdUnzip)) {
        qCWarning(lcProject) << "not a readable archive, error" << zip.getZipError();
        return failure(kDamaged);
    }
    // Names are checked before anything is read: a name that leaves its folder refuses the file.
    bool hasManifest = false;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        if (!isSafeEntryName(name))
            return failure(kUnsafe.arg(name));
        hasManifest = hasManifest || name == kManifestName;
    }
    if (zip.getZipError() != UNZ_OK)
        return failure(kDamaged);
    if (!hasManifest)
        return failure(kForeign);

    const std::optional<QByteArray> manifestBytes = readEntry(zip, kManifestName, kMaxManifestBytes);
    if (!manifestBytes)
        return failure(kDamaged);
    Manifest manifest;
    try {
        manifest = parseManifest(*manifestBytes);
    } catch (const Invalid& invalid) {
        return failure(invalid.message);
    }

    ProjectContent& content = manifest.content;
    const auto nameOf = [&](const QString& entry) {
        for (const PictureUse& use : std::as_const(manifest.uses))
            if (use.entry == entry) {
                const ImageDocument& doc = content.state.images[use.image];
                return use.layer < 0 ? doc.fileName : doc.overlays[use.layer].name;
            }
        return entry;
    };
    // First the bill, from what the archive announces: the bytes of each picture entry and the
    // decoded picture its header promises. Nothing is decoded before the whole bill fits.
    // Records' pictures first, in their order; then those only named (an uploaded logo), which
    // are kept as bytes and decoded later by whoever draws them.
    QList<QString> order;
    QSet<QString> decodedHere;
    for (const PictureUse& use : std::as_const(manifest.uses))
        if (!decodedHere.contains(use.entry)) {
            decodedHere.insert(use.entry);
            order.append(use.entry);
        }
    QStringList named(manifest.wanted.cbegin(), manifest.wanted.cend());
    named.sort();
    for (const QString& entry : std::as_const(named))
        if (!decodedHere.contains(entry))
            order.append(entry);
    QHash<QString, EntryPlan> plans;
    qint64 needed = 0;
    for (const QString& entry : std::as_const(order)) {
        const std::optional<EntryPlan> plan = planEntry(zip, entry);
        if (!plan) {
            qCWarning(lcProject) << "entry missing, damaged or too large:" << entry;
            return failure(kDamaged);
        }
        // Refused from its first bytes, before anything else of the file is read.
        if (!plan->picture && decodedHere.contains(entry))
            return failure(kBadPicture.arg(nameOf(entry)));
        plans.insert(entry, *plan);
        needed += plan->bytes + plan->decoded;
    }
    if (needed > memoryBudget)
        return failure(tooLargeFor(needed));

    // Then one picture at a time: read (no more than announced) and decoded at once, each checked
    // against what is left of the budget before it takes memory, so a header that understates its
    // picture still costs no more than the budget.
    qint64 left = memoryBudget;
    QHash<QString, QImage> decoded;
    for (const QString& entry : std::as_const(order)) {
        const EntryPlan& plan = plans[entry];
        if (plan.bytes > left)
            return failure(tooLargeFor(std::max(needed, memoryBudget - left + plan.bytes)));
        std::optional<QByteArray> bytes = readEntry(zip, entry, plan.bytes);
        if (!bytes) {
            qCWarning(lcProject) << "entry missing or damaged:" << entry;
            return failure(kDamaged);
        }
        left -= bytes->size();
        if (!decodedHere.contains(entry)) {
            content.pictures.insert(entry, *std::move(bytes));
            continue;
        }
        const QSize size = announcedPictureSize(*bytes);
        if (!size.isValid() || !withinPictureLimits(size))
            return failure(kBadPicture.arg(nameOf(entry)));
        const qint64 pictureBytes = qint64(size.width()) * size.height() * 4;
        if (pictureBytes > left)
            return failure(tooLargeFor(std::max(needed, memoryBudget - left + pictureBytes)));
        const QImage picture = decodeImage(*bytes);
        if (picture.isNull())
            return failure(kBadPicture.arg(nameOf(entry)));
        left -= std::max(pictureBytes, picture.sizeInBytes());
        if (left < 0)
            return failure(tooLargeFor(std::max(needed, memoryBudget - left)));
        decoded.insert(entry, picture);
        content.pictures.insert(entry, *std::move(bytes));
    }
    // Each picture is decoded once, however many records show it.
    for (const PictureUse& use : std::as_const(manifest.uses)) {
        ImageDocument& doc = content.state.images[use.image];
        const QImage picture = decoded.value(use.entry);
        if (use.layer >= 0) {
            doc.overlays[use.layer].bitmap = picture;
        } else {
            if (picture.width() != doc.width || picture.height() != doc.height)
                return failure(kDamaged);
            doc.bitmap = picture;
        }
    }
    return {std::move(content), QString()};
}

std::optional<int> countProjectImages(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QuaZip zip(&file);
    zip.setAutoClose(false);
    if (!zip.open(QuaZip::mdUnzip))
        return std::nullopt;
    const std::optional<QByteArray> manifest = readEntry(zip, kManifestName, kMaxManifestBytes);
    if (!manifest)
        return std::nullopt;
    const QJsonValue images = QJsonDocument::fromJson(*manifest).object().value(QLatin1String("images"));
    if (!images.isArray())
        return std::nullopt;
    return int(images.toArray().size());
}

}  // namespace tarmelo
