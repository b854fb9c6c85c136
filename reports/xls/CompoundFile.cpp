/*
 * Writes one stream into an OLE2 file through nested libgsf objects, the file sink, the compound
 * file on it and the stream as its child, closing them from the inside out.
 */
#include "reports/xls/CompoundFile.h"

#include <QFile>
#include <mutex>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

namespace xls {

bool writeCompoundFile(const QString &path, const char *streamName, const QByteArray &stream) {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });

    GError *error = nullptr;
    const QByteArray name = QFile::encodeName(path);
    GsfOutput *sink = gsf_output_stdio_new(name.constData(), &error);
    if (!sink) {
        if (error)
            g_error_free(error);
        return false;
    }
    GsfOutfile *ole = gsf_outfile_msole_new(sink);
    // The compound file holds its own reference to the sink, so ours can go at once.
    g_object_unref(sink);
    if (!ole)
        return false;

    bool ok = false;
    if (GsfOutput *child = gsf_outfile_new_child(ole, streamName, FALSE)) {
        ok = gsf_output_write(child, static_cast<size_t>(stream.size()),
                              reinterpret_cast<const guint8 *>(stream.constData()));
        // The close stands before "&& ok" so that it runs even after a failed write.
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    return ok;
}

} // namespace xls
