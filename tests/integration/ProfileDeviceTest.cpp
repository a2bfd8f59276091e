// The device side of profiles in one process: the detector, its logger and
// the driver wizard on the emulated Gorvane, where the tests can reach into
// the device's answers (a programming mode that is not left).
#include "../program/ProgramKit.h"

#include "device/Detector.h"
#include "device/PendingCommands.h"
#include "driver/DriverWizard.h"
#include "link/ServiceLog.h"
#include "logger/Logger.h"
#include "profile/ProfileDevice.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

using namespace orvant;
using progtest::Bench;

namespace {

struct ProfileDeviceFixture : ::testing::Test {
    QTemporaryDir dir;
    Bench bench;
    PendingCommands requests;
    Detector detector{bench.link};
    Logger logger{bench.link, bench.messages, requests};
    RecordedMessages quiet;
    DriverWizard driver{bench.link, quiet};
    std::vector<std::tuple<QString, int, int>> progress;
    ProfileDevice device{detector, logger, driver, QStringLiteral("sim"),
                         [this](const QString& text, int done, int total) { progress.emplace_back(text, done, total); },
                         QStringLiteral("bench.json")};

    void SetUp() override
    {
        detector.setAccessCode(QStringLiteral("tamarind"));
        bench.link.setServiceLog(ServiceLog(dir.filePath(QStringLiteral("log.jsonl"))));
    }
    // The device answers none of the next `times` requests to leave
    // programming mode (each leave is tried three times).
    void stayInProgrammingMode(int times)
    {
        auto left = std::make_shared<int>(times);
        bench.window->setReplyHook([left](const SimProgramWindow::Command& c, std::optional<SimProgramWindow::Reply>& r) {
            if (c.c1 == 14 && (c.c2 >> 4) == 7 && *left > 0) {
                --*left;
                r.reset();
            }
        });
    }
    QList<ServiceEntry> entries() const { return ServiceLog(dir.filePath(QStringLiteral("log.jsonl"))).read().entries; }
};

TEST_F(ProfileDeviceFixture, ReadsEverySectionAndLeavesProgrammingMode)
{
    const ProfileRead read = readDeviceProfile(device, {});
    ASSERT_TRUE(read.ok()) << read.reason.toStdString();
    const Profile& p = *read.profile;
    EXPECT_EQ(p.port, "sim");
    EXPECT_TRUE(p.saved.isValid());
    EXPECT_EQ(p.device.model, model::kGorvane);
    EXPECT_EQ(p.setting(Setting::Alarm), detector.settingValue(Setting::Alarm));
    EXPECT_FALSE(p.setting(Setting::VtsaMin).has_value()) << "a setting the Gorvane does not have";
    ASSERT_TRUE(p.logger.has_value());
    ASSERT_TRUE(p.driver.has_value());
    const progtest::Bytes block = bench.deviceBytes(driver::kAddress, driver::kSize);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), p.driver->begin()));
    EXPECT_FALSE(bench.window->programming());

    // The progress runs from the identification to its end and never beyond.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(std::get<0>(progress.front()), "Identifying the device");
    int last = 0;
    for (const auto& [text, done, total] : progress) {
        EXPECT_GE(done, last) << text.toStdString();
        EXPECT_LE(done, total) << text.toStdString();
        last = done;
    }
    EXPECT_EQ(std::get<1>(progress.back()), std::get<2>(progress.back()));
}

TEST_F(ProfileDeviceFixture, ADeviceLeftInProgrammingModeIsAFailure)
{
    const ProfileRead before = readDeviceProfile(device, {});
    ASSERT_TRUE(before.ok());
    stayInProgrammingMode(3);
    const ProfileRead read = readDeviceProfile(device, {});
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.reason, GodProtocol::stillProgrammingText());

    // A driver that goes in is written; the device staying in programming
    // mode still ends the restore as failed.
    Profile file = *before.profile;
    (*file.driver)[driver::kDefaultSpan] ^= 0x04;
    WriteChecksum(*file.driver);
    RestorePlan plan;
    plan.driver = file.driver;
    stayInProgrammingMode(3); // the read back leaves it
    const RestoreResult result = applyRestore(plan, file, {}, device);
    EXPECT_EQ(result.outcome, RestoreResult::Outcome::Failed);
    ASSERT_EQ(result.steps.size(), 1);
    EXPECT_EQ(result.steps[0].outcome, RestoreStep::Outcome::Written);
    EXPECT_EQ(result.steps[0].reason, GodProtocol::stillProgrammingText());
    EXPECT_EQ(result.reason, "driver.image: " + GodProtocol::stillProgrammingText());
    EXPECT_EQ(bench.device().peek(driver::kAddress + driver::kDefaultSpan), (*file.driver)[driver::kDefaultSpan]);
    EXPECT_TRUE(result.remaining.isEmpty()) << "read back, the driver is the file's";
}

TEST_F(ProfileDeviceFixture, ARefusedPlanWritesNothingAndLogsNothing)
{
    const ProfileRead read = readDeviceProfile(device, {});
    ASSERT_TRUE(read.ok());
    Profile file = *read.profile;
    file.setting(Setting::Alarm) = *file.setting(Setting::Alarm) - 1;
    RestorePlan plan = planRestore(file, *read.profile, {});
    ASSERT_FALSE(plan.empty());
    plan.refusal = QStringLiteral("another detector");
    const RestoreResult result = applyRestore(plan, file, {}, device);
    EXPECT_EQ(result.outcome, RestoreResult::Outcome::Refused);
    EXPECT_EQ(result.reason, "another detector");
    EXPECT_TRUE(result.steps.isEmpty());
    EXPECT_EQ(bench.device().writeCount(), 0);
    EXPECT_TRUE(entries().isEmpty());
}

// Settings, then the logger's pairs with the restart after the last, then the
// driver, each step with its values; the restore's entry beside the writes' own.
TEST_F(ProfileDeviceFixture, StepsGoInTheirOrderAndTheEntryListsThem)
{
    const ProfileRead read = readDeviceProfile(device, {});
    ASSERT_TRUE(read.ok());
    Profile file = *read.profile;
    const int alarm = *file.setting(Setting::Alarm);
    file.setting(Setting::Alarm) = alarm - 1;
    file.logger->store(2, lpb::SMR, 10);
    file.logger->set(lpb::FLG, ((*file.logger)[lpb::FLG] & ~3) | lpb::kCircular);
    // A driver byte outside the checksummed range: the checksum stays.
    (*file.driver)[255] ^= 0xFF;
    const QString checksum = HexConv(StoredChecksum(*file.driver), 4);
    const RestorePlan plan = planRestore(file, *read.profile, {});
    ASSERT_EQ(plan.logger.size(), 2);
    ASSERT_TRUE(plan.loggerResetAfter);

    const RestoreResult result = applyRestore(plan, file, {}, device);
    ASSERT_TRUE(result.ok()) << result.reason.toStdString();
    QStringList fields;
    for (const RestoreStep& step : result.steps) {
        EXPECT_EQ(step.outcome, RestoreStep::Outcome::Written);
        fields << restoreStepField(step);
    }
    EXPECT_EQ(fields, (QStringList{"alarm", "logger.lpb_18", "logger.lpb_0", "driver.image"}));
    EXPECT_EQ(result.steps[0].before, alarm);
    EXPECT_EQ(result.steps[0].after, alarm - 1);
    EXPECT_EQ(result.steps[1].after, "00 0A");
    EXPECT_EQ(result.steps[3].before, checksum);
    EXPECT_EQ(result.steps[3].after, checksum);
    EXPECT_EQ(bench.device().writeCount(), 3 + 128);
    EXPECT_EQ(logger.mirror(), *file.logger);
    EXPECT_EQ(bench.device().peek(driver::kAddress + 255), (*file.driver)[255]);

    QStringList operations;
    for (const ServiceEntry& e : entries())
        operations << e.operation;
    EXPECT_EQ(operations, (QStringList{"set", "logger_params", "logger_params", "driver_install", "profile_restore"}));
    const ServiceEntry restore = entries().back(); // a copy: the list is a temporary
    ASSERT_EQ(restore.changes.size(), 4);
    EXPECT_EQ(restore.changes[1].field, "logger.lpb_18");
    EXPECT_EQ(restore.details["file"].toString(), "bench.json");
    EXPECT_TRUE(restore.details["not_written"].toArray().isEmpty());
}

} // namespace
