#include "logger/DataFile.h"

#include <QFile>
#include <QSaveFile>

namespace orvant {

DataFile::DataFile() = default;

DataFile::~DataFile()
{
    cancel();
}

bool DataFile::open(const QString& path, bool append)
{
    cancel();
    append_ = append;
    failed_ = false;
    error_.clear();
    if (path.isEmpty()) {
        error_ = QStringLiteral("no file name");
        return false;
    }
    if (append) {
        auto f = std::make_unique<QFile>(path);
        if (!f->open(QIODevice::WriteOnly | QIODevice::Append)) {
            error_ = f->errorString();
            return false;
        }
        file_ = std::move(f);
    } else {
        auto f = std::make_unique<QSaveFile>(path);
        // A folder that is not writable but holds a writable file: write in place.
        f->setDirectWriteFallback(true);
        if (!f->open(QIODevice::WriteOnly)) {
            error_ = f->errorString();
            return false;
        }
        file_ = std::move(f);
    }
    return true;
}

bool DataFile::isOpen() const
{
    return file_ && file_->isOpen();
}

bool DataFile::writeLines(const QStringList& lines)
{
    if (!isOpen() || failed_)
        return false;
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    if (file_->write(bytes) != bytes.size() || !file_->flush()) {
        failed_ = true;
        error_ = file_->errorString();
        return false;
    }
    return true;
}

bool DataFile::commit()
{
    if (!file_)
        return false;
    bool ok = !failed_;
    if (auto* save = dynamic_cast<QSaveFile*>(file_.get())) {
        if (ok) {
            ok = save->commit();
            if (!ok)
                error_ = save->errorString();
        } else {
            save->cancelWriting();
            save->commit();
        }
    } else {
        file_->close();
    }
    file_.reset();
    return ok;
}

void DataFile::cancel()
{
    if (!file_)
        return;
    if (auto* save = dynamic_cast<QSaveFile*>(file_.get())) {
        save->cancelWriting();
        save->commit(); // discards the temporary file
    } else {
        file_->close();
    }
    file_.reset();
}

} // namespace orvant
