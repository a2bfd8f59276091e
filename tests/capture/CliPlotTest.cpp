// orvant-cli plot, run as a program: a full logger's download drawn to a PNG,
// and the failures it reports.

#include "SampleFiles.h"

#include "cli/CliPlot.h"

#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs orvant-cli plot as a child process over a full logger download built from the shared sample
// lines. It checks the PNG drawn, the text and JSON reports, and the exit codes: 0 on success, 1
// for a file that cannot be read or written, 2 for bad usage. The CliPlot fixture writes the
// download into a fresh temporary directory in SetUp. cli() runs the program in that directory
// with a display platform named but no display to reach. The last test calls wantsGui directly,
// with no process, to see which command lines ask for a GUI application.
struct CliRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

struct CliPlot : ::testing::Test {
    QTemporaryDir dir;
    // Path of the download that SetUp writes; every test plots it or checks it against a bad
    // input.
    QString download;

    void SetUp() override
    {
        download = dir.filePath("logger.txt");
        QFile f(download);
        // An ASSERT in SetUp ends the test before its body if the download cannot be written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(capturetest::fileText(capturetest::fullLoggerLines()));
    }
    CliRun cli(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        // The command draws without a display whatever the platform asked for.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // xcb needs an X display and DISPLAY is removed, so a pass shows the command draws without
        // opening one.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(ORVANT_CLI), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

} // namespace

TEST_F(CliPlot, DrawsAFullLoggerDownloadAsAPngOfTheSizeAsked)
{
    const QString png = dir.filePath("logger.png");
    const CliRun r = cli({"plot", download, "--png", png, "--size", "800x500"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // QImageReader reads the size from the PNG header without decoding the whole picture.
    EXPECT_EQ(QImageReader(png).size(), QSize(800, 500));
    // The text report gives the sample count, 14322 for this download.
    EXPECT_TRUE(r.out.contains("Samples: 14322")) << r.out.toStdString();

    // The default size, and the result as JSON.
    const QString second = dir.filePath("default.png");
    // No --size, so the default 1000x600 is used. --scale 4 is accepted and leaves the picture at
    // that size.
    const CliRun j = cli({"--json", "plot", download, "--png", second, "--scale", "4"});
    ASSERT_EQ(j.code, 0) << j.err.toStdString();
    EXPECT_EQ(QImageReader(second).size(), QSize(1000, 600));
    const QJsonObject o = QJsonDocument::fromJson(j.out).object();
    EXPECT_EQ(o["samples"].toInt(), 14322);
    EXPECT_EQ(o["kind"].toString(), "logger_download");
    // The JSON report echoes the PNG path exactly as it was given.
    EXPECT_EQ(o["png"].toString(), second);
    EXPECT_EQ(o["width"].toInt(), 1000);
}

TEST_F(CliPlot, ABadFileFailsNamingItAndWritesNothing)
{
    QFile notes(dir.filePath("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("service visit, 13 Dec\r\n");
    notes.close();
    const QString png = dir.filePath("out.png");
    // Three inputs that must fail: a missing file, a text file that is not a sample file, and a
    // directory.
    for (const QString& bad : {dir.filePath("missing.txt"), notes.fileName(), dir.path()}) {
        const CliRun r = cli({"plot", bad, "--png", png});
        EXPECT_EQ(r.code, 1) << bad.toStdString();
        // The message on standard error holds the bad path followed by ": ". No PNG may appear
        // after the failure.
        EXPECT_TRUE(r.err.contains(bad.toLocal8Bit() + ": ")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(png)) << bad.toStdString();
        const CliRun j = cli({"--json", "plot", bad, "--png", png});
        EXPECT_EQ(j.code, 1);
        EXPECT_TRUE(QJsonDocument::fromJson(j.out).object()["error"].toString().contains(bad)) << j.out.toStdString();
    }
    // An output that cannot be written.
    const CliRun w = cli({"plot", download, "--png", dir.filePath("no/such/folder/out.png")});
    EXPECT_EQ(w.code, 1);
    EXPECT_TRUE(w.err.contains("no/such/folder/out.png")) << w.err.toStdString();

    // Bad usage.
    for (const QStringList& args : {QStringList{"plot", download}, QStringList{"plot", "--png", png},
                                    QStringList{"plot", download, "--png", png, "--size", "10x10"},
                                    QStringList{"plot", download, "--png", png, "--size", "big"},
                                    QStringList{"plot", download, "--png", png, "--scale", "0"},
                                    QStringList{"plot", download, "--png", "-"}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(png));
    }
}

// wantsGui takes the whole argument list, program name first, and must find "plot" only where it
// stands as the command.
TEST(CliPlotCommand, OnlyPlotMakesAGuiApplication)
{
    const struct {
        QStringList args;
        bool gui;
    } cases[] = {
        {{"orvant-cli", "plot", "f.txt", "--png", "o.png"}, true},
        {{"orvant-cli", "--json", "--config", "x.cfg", "plot", "f.txt"}, true},
        {{"orvant-cli", "--png", "plot.png", "plot", "f.txt"}, true},
        {{"orvant-cli", "--", "plot"}, true},
        {{"orvant-cli", "--port", "plot", "identify"}, false}, // a device path called "plot"
        {{"orvant-cli", "--simulate", "gorvane", "live"}, false},
        {{"orvant-cli", "capture", "plot"}, false},
        {{"orvant-cli", "--help"}, false},
        {{"orvant-cli"}, false},
    };
    // After --port, "plot" is that option's value, and after capture it is a file name; "--png
    // plot.png" is likewise a value. After "--", "plot" counts as the command.
    for (const auto& c : cases)
        EXPECT_EQ(orvant::cli::wantsGui(c.args), c.gui) << c.args.join(' ').toStdString();
}
