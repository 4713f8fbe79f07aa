// qvx-phone on a pseudo-terminal, driven by the qvx tool as by any program that opens a
// serial device. These run in real time (a pseudo-terminal has no virtual clock), briefly.
#include "tool/tool_runner.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qvx::testing {
namespace {

using QvxPhone = ToolTest;

// qvx-phone as a child process: the first line it prints (its device path or address), and
// SIGTERM to stop it.
class PhoneOnPty {
  public:
    explicit PhoneOnPty(const std::string &profile, const char *mode = "--pty", const char *port = nullptr) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            const std::string program = std::string(QVX_BINARY_DIR) + "/tools/qvx-phone/qvx-phone";
            if (port)
                execl(program.c_str(), program.c_str(), mode, port, "--profile", profile.c_str(), static_cast<char *>(nullptr));
            else
                execl(program.c_str(), program.c_str(), mode, "--profile", profile.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE *from_phone = fdopen(out[0], "r");
        char line[256] = {};
        if (from_phone && std::fgets(line, sizeof line, from_phone)) device_ = line;
        if (!device_.empty() && device_.back() == '\n') device_.pop_back();
        if (from_phone) std::fclose(from_phone);
    }
    ~PhoneOnPty() {
        if (pid_ > 0 && status_ < 0) stop();
    }
    const std::string &device() const { return device_; }
    // The exit status once stopped with SIGTERM.
    int stop() {
        kill(pid_, SIGTERM);
        int raw = 0;
        waitpid(pid_, &raw, 0);
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status_;
    }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string device_;
};

TEST_F(QvxPhone, HelpIsAnAnswerNotAnError) {
    const std::string program = std::string(QVX_BINARY_DIR) + "/tools/qvx-phone/qvx-phone";
    const int raw = std::system((program + " --help >/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
}

TEST_F(QvxPhone, BootRouteWithoutDtrThenTheStoresOverThePseudoTerminal) {
    PhoneOnPty phone("off");
    ASSERT_EQ(phone.device().rfind("/dev/pts/", 0), 0u) << phone.device();
    const std::string environment =
        "QVX_SETTINGS=" + scratch_file("pty.reg", "[QVX_Library\\Ports]\n\"COM1\"=\"" + phone.device() + "\"\n");

    // Switched off, it answers nothing; the boot route's wake-up bytes stand in for the
    // ignition the pseudo-terminal cannot carry.
    EXPECT_EQ(run_qvx({"--port", "0", "ping"}, environment).status, 1);
    const ToolRun connect = run_qvx({"--port", "0", "--json", "connect", "--boot"}, environment);
    ASSERT_EQ(connect.status, 0) << connect.out << connect.err;
    EXPECT_EQ(connect.json()["service_mode"], true);

    const ToolRun block = run_qvx({"--port", "0", "--json", "blocks", "get", "eefull", "5066"}, environment);
    ASSERT_EQ(block.status, 0) << block.err;
    EXPECT_EQ(block.json()["data"], "01");
    // The session refuses: a device path is no simulated port to the tool.
    EXPECT_EQ(run_qvx({"--port", "0", "session"}, environment).status, 2);

    EXPECT_EQ(phone.stop(), 0);
}

// One phone read before and after: the Bluetooth address is bytes 0-5 of EELITE block 218,
// and writing it leaves the rest of the block, its size and its version as they were.
TEST_F(QvxPhone, BluetoothAddressChangesTheFirstSixBytesOfBlock218AndNothingElse) {
    PhoneOnPty phone("service");
    ASSERT_EQ(phone.device().rfind("/dev/pts/", 0), 0u) << phone.device();
    const std::string environment =
        "QVX_SETTINGS=" + scratch_file("pty.reg", "[QVX_Library\\Ports]\n\"COM1\"=\"" + phone.device() + "\"\n");
    auto block_218 = [&] {
        const ToolRun run = run_qvx({"--port", "0", "--json", "blocks", "get", "eelite", "218"}, environment);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        return run.status == 0 ? run.json() : nlohmann::json::object();
    };
    const nlohmann::json before = block_218();
    const ToolRun written = run_qvx({"--port", "0", "bt", "addr", "001122334455"}, environment);
    ASSERT_EQ(written.status, 0) << written.out << written.err;
    const nlohmann::json after = block_218();
    ASSERT_TRUE(before.contains("data") && after.contains("data"));
    EXPECT_EQ(after["block"], before["block"]);
    const std::string old_bytes = before["data"], new_bytes = after["data"];
    ASSERT_EQ(new_bytes.size(), 2u * 60);
    EXPECT_NE(old_bytes.substr(0, 12), "001122334455");
    EXPECT_EQ(new_bytes.substr(0, 12), "001122334455");
    EXPECT_EQ(new_bytes.substr(12), old_bytes.substr(12));
    EXPECT_EQ(phone.stop(), 0);
}

TEST_F(QvxPhone, BootRouteThroughDtrAndABlockStoreRoundTripOverRfc2217) {
    PhoneOnPty phone("off", "--rfc2217", "0");
    ASSERT_EQ(phone.device().rfind("127.0.0.1:", 0), 0u) << phone.device();
    const std::string environment = "QVX_SETTINGS=" +
        scratch_file("net.reg", "[QVX_Library\\Ports]\n\"COM1\"=\"rfc2217://" + phone.device() + "\"\n");

    EXPECT_EQ(run_qvx({"--port", "0", "ping"}, environment).status, 1);
    const ToolRun connect = run_qvx({"--port", "0", "--json", "connect", "--boot"}, environment);
    ASSERT_EQ(connect.status, 0) << connect.out << connect.err;
    EXPECT_EQ(connect.json()["service_mode"], true);

    const std::string backup = scratch_file("eefull.txt", "");
    const ToolRun exported = run_qvx({"--port", "0", "blocks", "export", "eefull", backup}, environment);
    ASSERT_EQ(exported.status, 0) << exported.err;
    ASSERT_EQ(run_qvx({"--port", "0", "blocks", "put", "eefull", "5066", "02"}, environment).status, 0);
    const ToolRun imported = run_qvx({"--port", "0", "blocks", "import", "eefull", backup}, environment);
    ASSERT_EQ(imported.status, 0) << imported.err;
    const ToolRun block = run_qvx({"--port", "0", "--json", "blocks", "get", "eefull", "5066"}, environment);
    ASSERT_EQ(block.status, 0) << block.err;
    EXPECT_EQ(block.json()["data"], "01");
    EXPECT_EQ(phone.stop(), 0);
}

// A free loopback port for a server that takes its port from a configuration file.
uint16_t free_loopback_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(s, reinterpret_cast<sockaddr *>(&a), size);
    getsockname(s, reinterpret_cast<sockaddr *>(&a), &size);
    close(s);
    return ntohs(a.sin_port);
}

// ser2net, an independent RFC 2217 server, in front of qvx-phone on a pseudo-terminal (no
// modem lines there, so the phone is in service mode already).
TEST_F(QvxPhone, BlockStoreRoundTripThroughSer2net) {
    if (std::system("command -v ser2net >/dev/null 2>&1") != 0) GTEST_SKIP() << "ser2net is not installed";
    PhoneOnPty phone("service");
    ASSERT_EQ(phone.device().rfind("/dev/pts/", 0), 0u) << phone.device();
    const std::string port = std::to_string(free_loopback_port());
    const std::string configuration = scratch_file(
        "ser2net.yaml", "connection: &phone\n  accepter: telnet(rfc2217),tcp,127.0.0.1," + port +
                            "\n  connector: serialdev," + phone.device() + ",115200n81,local\n");
    const pid_t server = fork();
    if (server == 0) {
        execlp("ser2net", "ser2net", "-n", "-d", "-c", configuration.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    // Until it listens.
    for (int i = 0; i < 100; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
        const bool up = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
        close(s);
        if (up) break;
        usleep(20000);
    }
    const std::string environment = "QVX_SETTINGS=" +
        scratch_file("ser2net.reg", "[QVX_Library\\Ports]\n\"COM1\"=\"rfc2217://127.0.0.1:" + port + "?timeout=300\"\n");

    const std::string backup = scratch_file("eefull.txt", "");
    const ToolRun exported = run_qvx({"--port", "0", "blocks", "export", "eefull", backup}, environment);
    EXPECT_EQ(exported.status, 0) << exported.out << exported.err;
    EXPECT_EQ(run_qvx({"--port", "0", "blocks", "put", "eefull", "5066", "02"}, environment).status, 0);
    const ToolRun imported = run_qvx({"--port", "0", "blocks", "import", "eefull", backup}, environment);
    EXPECT_EQ(imported.status, 0) << imported.err;
    const ToolRun block = run_qvx({"--port", "0", "--json", "blocks", "get", "eefull", "5066"}, environment);
    EXPECT_EQ(block.status, 0) << block.err;
    if (block.status == 0) {
        EXPECT_EQ(block.json()["data"], "01");
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    EXPECT_EQ(phone.stop(), 0);
}

} // namespace
} // namespace qvx::testing
