// A test program killed outright (as at its time limit) leaves neither its
// zarid-backend nor its PostgreSQL running, nor its folder behind.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// Running, not merely a zombie waiting for a parent that does not reap.
bool running(long pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!pid || !std::getline(stat, text)) return false;
    const auto end = text.rfind(')');
    return end != std::string::npos && end + 2 < text.size() && text[end + 2] != 'Z';
}

long postmasterOf(const std::filesystem::path& folder) {
    std::ifstream file(folder / "data" / "postmaster.pid");
    long pid = 0;
    file >> pid;
    return pid;
}

TEST(BackendTestServerLifetime, AKilledTestProgramLeavesNoServerClusterOrFolder) {
    QProcess holder;
    holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    holder.start(ZARID_SERVER_HOLDER_EXE, QStringList{});
    ASSERT_TRUE(holder.waitForStarted(30000));
    while (!holder.canReadLine())
        ASSERT_TRUE(holder.waitForReadyRead(180000)) << "the holder did not start its server";
    std::istringstream line(holder.readLine().trimmed().toStdString());
    std::string folder;
    long backend = 0;
    line >> folder >> backend;
    const long postmaster = postmasterOf(folder);
    ASSERT_TRUE(running(backend)) << "backend " << backend;
    ASSERT_TRUE(running(postmaster)) << "postmaster " << postmaster;

    holder.kill(); // SIGKILL: nothing of the holder runs after this
    ASSERT_TRUE(holder.waitForFinished(30000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto gone = [&] { return !running(backend) && !running(postmaster) && !std::filesystem::exists(folder); };
    while (!gone() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(running(backend)) << "the backend outlived the killed program";
    EXPECT_FALSE(running(postmaster)) << "the cluster outlived the killed program";
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder << " stayed behind";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
