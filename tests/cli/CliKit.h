/*
 * Swaps the process's stdout and stderr file descriptors for temporary files, so output printed by
 * code run in-process can be read back as bytes. Construct a Capture before the run and call end
 * once afterwards. end restores the saved descriptors, then returns and closes both files.
 */
#pragma once

// Running orvant-cli commands in-process with stdout and stderr caught.

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

namespace clitest {

// Runs the command with stdout and stderr caught in files.
class Capture {
public:
    Capture()
    {
        // Flushes first so stdio bytes buffered before the capture still reach the real terminal,
        // not the temporary files.
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = dup(1);
        savedErr_ = dup(2);
        outFile_ = std::tmpfile();
        errFile_ = std::tmpfile();
        dup2(fileno(outFile_), 1);
        dup2(fileno(errFile_), 2);
    }
    void end(QByteArray& out, QByteArray& err)
    {
        // Flushes again so output still buffered in stdio lands in the files before the original
        // descriptors come back.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, 1);
        dup2(savedErr_, 2);
        close(savedOut_);
        close(savedErr_);
        out = slurp(outFile_);
        err = slurp(errFile_);
    }

private:
    static QByteArray slurp(FILE* f)
    {
        QByteArray all;
        std::rewind(f);
        char buf[4096];
        size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            all.append(buf, static_cast<qsizetype>(n));
        std::fclose(f);
        return all;
    }
    int savedOut_ = -1;
    int savedErr_ = -1;
    FILE* outFile_ = nullptr;
    FILE* errFile_ = nullptr;
};

} // namespace clitest
