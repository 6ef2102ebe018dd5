/*
 * Decides whether a path is a video by its extension. videoTestExtension takes the text after the
 * last dot and lower-cases ASCII letters, videoMediaType looks that text up in a fixed table, and
 * isVideoFile joins the two. The table is built once, on first use.
 */
#include "video_media_types.h"

#include <QHash>

namespace tavlin {

namespace {

// Written out rather than asked of the system's MIME database, which differs between machines
// and maps some of these elsewhere.
const QHash<QString, QString>& videoTypes()
{
    // A function-local static, so it is built once and its first initialisation is thread-safe
    // under C++11.
    static const QHash<QString, QString> table{
        {"3g2", "video/3gpp2"},   {"3gp", "video/3gpp"},        {"asf", "video/x-ms-asf"},
        {"asx", "video/x-ms-asf"}, {"avi", "video/x-msvideo"},   {"dvb", "video/vnd.dvb.file"},
        {"f4v", "video/x-f4v"},   {"fli", "video/x-fli"},       {"flv", "video/x-flv"},
        {"fvt", "video/vnd.fvt"}, {"h261", "video/h261"},       {"h263", "video/h263"},
        {"h264", "video/h264"},   {"jpgm", "video/jpm"},        {"jpgv", "video/jpeg"},
        {"jpm", "video/jpm"},     {"m1v", "video/mpeg"},        {"m2v", "video/mpeg"},
        {"m4u", "video/vnd.mpegurl"}, {"m4v", "video/x-m4v"},   {"mj2", "video/mj2"},
        {"mjp2", "video/mj2"},    {"mk3d", "video/x-matroska"}, {"mks", "video/x-matroska"},
        {"mkv", "video/x-matroska"}, {"mng", "video/x-mng"},    {"mov", "video/quicktime"},
        {"movie", "video/x-sgi-movie"}, {"mp4", "video/mp4"},   {"mp4v", "video/mp4"},
        {"mpe", "video/mpeg"},    {"mpeg", "video/mpeg"},       {"mpg", "video/mpeg"},
        {"mpg4", "video/mp4"},    {"mxu", "video/vnd.mpegurl"}, {"ogv", "video/ogg"},
        {"pyv", "video/vnd.ms-playready.media.pyv"}, {"qt", "video/quicktime"},
        {"smv", "video/x-smv"},   {"uvh", "video/vnd.dece.hd"}, {"uvm", "video/vnd.dece.mobile"},
        {"uvp", "video/vnd.dece.pd"}, {"uvs", "video/vnd.dece.sd"}, {"uvu", "video/vnd.uvvu.mp4"},
        {"uvv", "video/vnd.dece.video"}, {"uvvh", "video/vnd.dece.hd"}, {"uvvm", "video/vnd.dece.mobile"},
        {"uvvp", "video/vnd.dece.pd"}, {"uvvs", "video/vnd.dece.sd"}, {"uvvu", "video/vnd.uvvu.mp4"},
        {"uvvv", "video/vnd.dece.video"}, {"viv", "video/vnd.vivo"}, {"vob", "video/x-ms-vob"},
        {"webm", "video/webm"},   {"wm", "video/x-ms-wm"},      {"wmv", "video/x-ms-wmv"},
        {"wmx", "video/x-ms-wmx"}, {"wvx", "video/x-ms-wvx"},
    };
    return table;
}

} // namespace

std::optional<QString> videoMediaType(const QString& extension)
{
    // The lookup is exact and case-sensitive, so "MP4" misses; callers pass the lower-cased form.
    const auto it = videoTypes().constFind(extension);
    if (it == videoTypes().constEnd())
        return std::nullopt;
    return *it;
}

QString videoTestExtension(const QString& path)
{
    // The last dot of the whole path counts, even one in a folder name: "/a.b/clip" gives
    // "b/clip", which matches no table entry.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // With no dot, or a dot at the end, the whole path comes back: "movie." stays "movie.", which
    // the table lacks.
    if (dot < 0 || dot == path.size() - 1)
        return path;
    QString extension = path.mid(dot + 1);
    // Only A to Z are changed, so "Clip.MKV" gives "mkv" while other letters keep their case.
    for (QChar& c : extension) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return extension;
}

bool isVideoFile(const QString& path)
{
    const std::optional<QString> type = videoMediaType(videoTestExtension(path));
    return type && type->startsWith(QLatin1String("video/"));
}

} // namespace tavlin
