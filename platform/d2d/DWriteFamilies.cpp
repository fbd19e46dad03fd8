/*
 * Resolves font family names against Qt's font database and, failing that, against the faces named
 * in the font rules file, so that both kinds count as installed.
 */
#include "platform/d2d/DWriteFamilies.h"

#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QString>
#include <cstdlib>

namespace rfdwrite {

namespace {

// The faces the active font rules file assigns to another family.
QStringList BoundFaces() {
    const char* rules = std::getenv("FONTCONFIG_FILE");
    if (!rules || !*rules)
        return {};
    QFile file(QString::fromLocal8Bit(rules));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    // Matches only a test element whose first attribute is the family name and whose first child
    // is a string; the text of that string is the face.
    static const QRegularExpression test(
        QStringLiteral(R"(<test\s+name="family"[^>]*>\s*<string>([^<]+)</string>)"));
    QStringList faces;
    for (auto it = test.globalMatch(text); it.hasNext();)
        faces << it.next().captured(1).trimmed();
    return faces;
}

QString Find(std::wstring_view family) {
    const QString name =
        QString::fromWCharArray(family.data(), static_cast<qsizetype>(family.size())).trimmed();
    if (name.isEmpty())
        return {};
    // The database is searched first, so a family that is really installed wins over a rule of the
    // same name.
    for (const QString& f : QFontDatabase::families())
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    // Read once, at the first name the database lacks; later changes to the variable or the file
    // go unnoticed, and an empty result is kept as well.
    static const QStringList bound = BoundFaces();
    for (const QString& f : bound)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return {};
}

} // namespace

std::vector<std::wstring> InstalledFamilies() {
    std::vector<std::wstring> out;
    for (const QString& f : QFontDatabase::families())
        out.push_back(f.toStdWString());
    return out;
}

bool IsFamilyInstalled(std::wstring_view family) {
    return !Find(family).isEmpty();
}

std::wstring CanonicalFamilyName(std::wstring_view family) {
    return Find(family).toStdWString();
}

} // namespace rfdwrite
