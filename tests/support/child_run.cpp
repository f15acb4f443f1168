/*
 * Re-runs the executable named by /proc/self/exe with one variable set to 1 and a test filter,
 * waits for it, and judges it by its exit code and by gtest's summary line in the merged output.
 */
#include "tests/support/child_run.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <gtest/gtest.h>

namespace Test {

void expectChildRunPasses(const char* envName, const char* filter, int timeoutMs) {
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(envName, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
                {QString("--gtest_filter=") + filter, "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(timeoutMs));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches no test also exits with 0; the summary line tells that run apart.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace Test
