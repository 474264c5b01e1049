#pragma once

// libgsf as far as formats/documentreader.cpp and formats/gsfinit.h call it, for the Windows
// build only, until our own OLE2 container replaces libgsf (which needs glib, for which Debian
// has no Windows build). It opens no container: an OLE2 file's content is unknown, and the
// readers of such files (readers_windows.cpp) say that the Windows version cannot read them yet.
// This folder goes when the readers of our own land.

#include <cstddef>
#include <cstdint>

using gchar = char;
using guint = unsigned int;
using guint8 = std::uint8_t;
using gpointer = void *;
using gsf_off_t = std::int64_t;

struct GError
{
    int code;
    gchar *message;
};
struct GsfInput;
struct GsfInfile;

enum GLogLevelFlags
{
    G_LOG_LEVEL_CRITICAL = 1 << 3,
    G_LOG_LEVEL_WARNING = 1 << 4,
    G_LOG_LEVEL_MESSAGE = 1 << 5,
};
using GLogFunc = void (*)(const gchar *, GLogLevelFlags, const gchar *, gpointer);

inline void gsf_init() { }
inline guint g_log_set_handler(const gchar *, GLogLevelFlags, GLogFunc, gpointer)
{
    return 0;
}
inline void g_object_unref(gpointer) { }
inline void g_error_free(GError *) { }

inline GsfInput *gsf_input_stdio_new(const char *, GError **)
{
    return nullptr;
}
inline GsfInfile *gsf_infile_msole_new(GsfInput *, GError **)
{
    return nullptr;
}
inline GsfInput *gsf_infile_child_by_name(GsfInfile *, const char *)
{
    return nullptr;
}
inline gsf_off_t gsf_input_size(GsfInput *)
{
    return 0;
}
inline const guint8 *gsf_input_read(GsfInput *, std::size_t, guint8 *)
{
    return nullptr;
}
