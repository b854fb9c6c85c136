#include "app/AutoExportCommands.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "analysis/AnalysisText.h"
#include "commands/AppContext.h"
#include "commands/sendmailthread.h"
#include "core/OutputFiles.h"
#include "core/mytamsel.h"
#include "core/tlog.h"
#include "dataset/DataSet.h"
#include "filing/AutoExport.h"
#include "reports/ReportSettings.h"
#include "settings/SettingsKeys.h"

AutoExportCommands::AutoExportCommands(AppContext &ctx, QObject *parent) : QObject(parent), ctx(ctx) {
    m_pool.setMaxThreadCount(1); // one download's export after the other
}

AutoExportCommands::~AutoExportCommands() {
    m_pool.waitForDone();
}

void AutoExportCommands::afterDownload() {
    const AutoExportSettings settings = autoExportSettings();
    const std::shared_ptr<const DataSet> set = ctx.shownSet(); // kept alive while the export runs
    if (!settings.on || settings.kinds.isEmpty() || !set || set->reopened() ||
        set->samples.iDowntempCount < 1)
        return;
    const auto say = [this](const QString &text) {
        if (ctx.shell)
            ctx.shell->sheet(msg("msg545"), text);
        emit finished();
    };
    // As on the command line: nothing of a download that did not arrive whole is filed.
    if (downloadShortfall(set->samples, RecordCheck{})) {
        say(msg("msg566"));
        return;
    }
    if (settings.folder.isEmpty() || !QFileInfo(settings.folder).isDir()) {
        say(msgf("msg563", {settings.folder}));
        return;
    }
    const filing::ReportRequest request = filing::autoExportRequest(
        settings.kinds, settings.folder, settings.pattern, set->status, set->samples);
    // No report goes over the database or one of its files (a pattern that names it, a link).
    if (const QString clash = clashingOutput(request.outputs(), ctx.mydbFile); !clash.isEmpty()) {
        say(msgf("msg320", {clash}));
        return;
    }
    const QString folder = QDir(settings.folder).absolutePath();
    const QString datePattern = currentDateTimePattern();
    const bool mail = settings.mail;
    m_pool.start([this, set, request, folder, datePattern, mail] {
        const filing::ReportOutcome outcome = filing::writeReports(request, set, [] { return false; });
        // Each report in place is an export of the trail, as the window's own exports are; before the
        // mail, so that the trail has the file before it goes out.
        QStringList exported;
        for (const filing::WrittenFile &f : outcome.written)
            exported << QStringLiteral("%1=%2").arg(QLatin1String(f.kind), f.path);
        QMetaObject::invokeMethod(
            this,
            [this, set, exported] {
                for (const QString &detail : exported)
                    ctx.recordDone(proof::Action::Export, set.get(), detail);
            },
            Qt::QueuedConnection);
        QStringList problems;
        for (const filing::WrittenFile &f : outcome.failed)
            problems << msgf("msg565", {f.path});
        QString mailResult;
        if (mail && !outcome.written.empty()) {
            const MailSettings s = readMailSettings();
            QStringList files;
            for (const filing::WrittenFile &f : outcome.written)
                files << f.path;
            // Each mail the server took goes into the trail, from the window's thread, where the store is
            // used.
            const MailedHook mailed = [this, set](const QString &to, const QStringList &sent) {
                QMetaObject::invokeMethod(
                    this,
                    [this, set, to, sent] {
                        ctx.recordDone(proof::Action::Mail, set.get(),
                                       QStringLiteral("to=%1 %2").arg(to, sent.join(QLatin1Char(' '))));
                    },
                    Qt::QueuedConnection);
            };
            mailResult =
                s.complete() ? mailEveryRecipient(s, files, set->status, datePattern, mailed) : msg("msg111");
        }
        const int written = static_cast<int>(outcome.written.size());
        tlog(QStringLiteral("automatic export: %1 written, %2 not").arg(written).arg(outcome.failed.size()));
        QMetaObject::invokeMethod(
            this,
            [this, written, folder, problems, mailResult] {
                if (ctx.shell && written > 0)
                    ctx.shell->status(msgf("msg564", {written, folder}), 15000);
                if (ctx.shell && !problems.isEmpty())
                    ctx.shell->sheet(msg("msg545"), problems.join(QLatin1Char('\n')));
                if (ctx.shell && !mailResult.isEmpty())
                    ctx.shell->sheet(msg("Toolbar12"), mailResult);
                emit finished();
            },
            Qt::QueuedConnection);
    });
}
