/*
 * Starts orvant-sim as a child process and takes the port path from its first output line, and
 * runs orvant-cli to completion, collecting its exit code and both output streams. Served stops
 * the simulator when destroyed.
 */
#pragma once

// Running the real programs: orvant-sim on a pseudo-terminal, orvant-cli as a
// separate process.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Served {
    QProcess sim;
    QString path;

    bool start(const QString& model, const QStringList& extra = {})
    {
        sim.start(QStringLiteral(ORVANT_SIM), QStringList{"--model", model} + extra);
        // The path is the simulator's first line, so start fails if nothing arrives within five
        // seconds.
        if (!sim.waitForStarted(5000) || !sim.waitForReadyRead(5000))
            return false;
        path = QString::fromLocal8Bit(sim.readLine()).trimmed();
        return !path.isEmpty();
    }
    ~Served()
    {
        sim.terminate();
        // A simulator that ignores terminate for three seconds is killed.
        if (!sim.waitForFinished(3000))
            sim.kill();
    }
};

struct Result {
    int code;
    QString out;
    QString err;
};

[[maybe_unused]] Result cli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(ORVANT_CLI), args);
    EXPECT_TRUE(p.waitForFinished(20000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace
