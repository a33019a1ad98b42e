#include "Version.h"

#ifndef QUAVIK_FILE_VERSION
#define QUAVIK_FILE_VERSION "0.0.0.0"
#endif

namespace
{

// Kept as separate pieces: only the stamp below may hold the whole marker, or a
// scan of this program would find a marker that is not followed by a version.
constexpr char kMarkerHead[] = "@(#)Quavik";
constexpr char kMarkerTail[] = "FileVersion:";

} // namespace

// The stamp itself. It has a C name so that the core library's link option
// can require it: every program linking the core carries it, whether or not
// its code asks for its version. "used" keeps the compiler from dropping it.
extern "C" {
extern const char quavik_version_stamp[];
__attribute__((used)) const char quavik_version_stamp[] = "@(#)Quavik"
                                                          "FileVersion:" QUAVIK_FILE_VERSION;
}

QByteArray versionStampMarker()
{
    return QByteArray(kMarkerHead) + QByteArray(kMarkerTail);
}

QString programVersion()
{
    const QByteArray stamp(quavik_version_stamp);
    return QString::fromLatin1(stamp.mid(versionStampMarker().size()));
}
