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
#include <vector>
#include <optional>
#include <iterator>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qvx::testing {
namespace {

using QvxPhone = ToolTest;

// qvx-phone as a child process: the first line it prints (its device path or address), and
// SIGTERM to stop it. With a wire log, every byte of its cable goes to that file.
class PhoneOnPty {
  public:
    explicit PhoneOnPty(const std::string &profile, const char *mode = "--pty", const char *port = nullptr,
                        const std::string &wire_log = "") {
        const std::string program = std::string(QVX_BINARY_DIR) + "/tools/qvx-phone/qvx-phone";
        std::vector<std::string> arguments{program, mode};
        if (port) arguments.push_back(port);
        for (const std::string &a : {std::string("--profile"), profile}) arguments.push_back(a);
        if (!wire_log.empty()) arguments.insert(arguments.end(), {"--wire-log", wire_log});
        std::vector<char *> argv;
        for (std::string &a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execv(program.c_str(), argv.data());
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

bool ser2net_installed() { return std::system("command -v ser2net >/dev/null 2>&1") == 0; }

// ser2net, an independent RFC 2217 server, in front of a serial device (here a pseudo-terminal
// of qvx-phone), on a loopback port of its own, with a configuration written for it.
class Ser2net {
  public:
    Ser2net(const std::string &configuration_file, const std::string &device)
        : port_(std::to_string(free_loopback_port())) {
        std::ofstream(configuration_file) << "connection: &phone\n  accepter: telnet(rfc2217),tcp,127.0.0.1," + port_ +
                                                 "\n  connector: serialdev," + device + ",115200n81,local\n";
        pid_ = fork();
        if (pid_ == 0) {
            execlp("ser2net", "ser2net", "-n", "-d", "-c", configuration_file.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        // Until it listens.
        for (int i = 0; i < 100; ++i) {
            const int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(std::stoi(port_)));
            const bool up = connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
            close(s);
            if (up) break;
            usleep(20000);
        }
    }
    ~Ser2net() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string address() const { return "127.0.0.1:" + port_; }

  private:
    std::string port_;
    pid_t pid_ = -1;
};

// ser2net in front of qvx-phone on a pseudo-terminal (no modem lines there, so the phone is
// in service mode already).
TEST_F(QvxPhone, BlockStoreRoundTripThroughSer2net) {
    if (!ser2net_installed()) GTEST_SKIP() << "ser2net is not installed";
    PhoneOnPty phone("service");
    ASSERT_EQ(phone.device().rfind("/dev/pts/", 0), 0u) << phone.device();
    Ser2net server(scratch_file("ser2net.yaml"), phone.device());
    const std::string environment = "QVX_SETTINGS=" +
        scratch_file("ser2net.reg", "[QVX_Library\\Ports]\n\"COM1\"=\"rfc2217://" + server.address() + "?timeout=300\"\n");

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
    EXPECT_EQ(phone.stop(), 0);
}

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The session refuses a port that is no simulated phone: the phone does not hear a byte.
// Allowed by name, it runs over the network, the boot route through DTR included, and puts
// the bytes on the phone's cable that it puts there on a local simulated port.
TEST_F(QvxPhone, SessionOverRfc2217OnlyWhenAllowedAndWithTheLocalPortsBytes) {
    const std::string local_log = scratch_file("local.log"), network_log = scratch_file("network.log");
    ASSERT_EQ(run_qvx({"--sim", "--quiet", "session"}, "QVX_SIM_WIRE_LOG=" + local_log).status, 0);

    PhoneOnPty phone("off", "--rfc2217", "0", network_log);
    ASSERT_EQ(phone.device().rfind("127.0.0.1:", 0), 0u) << phone.device();
    const std::string url = "rfc2217://" + phone.device();
    const ToolRun refused = run_qvx({"--port", url, "session"});
    EXPECT_EQ(refused.status, 2) << refused.err;
    EXPECT_NE(refused.err.find("--allow-port"), std::string::npos) << refused.err;
    const ToolRun session = run_qvx({"--port", url, "--json", "session", "--allow-port"});
    ASSERT_EQ(session.status, 0) << session.out << session.err;
    EXPECT_EQ(session.json()["verified"], true);
    EXPECT_EQ(session.json()["service_mode"], true);
    EXPECT_EQ(phone.stop(), 0);
    const std::string local = file_text(local_log);
    EXPECT_GT(local.size(), 10000u);
    EXPECT_EQ(file_text(network_log), local);
}

// A backup of a phone and its restore into a blank one, over each kind of network port, put
// the same bytes on the phone's cable as on a local simulated port, and give the same files.
// Over rfc2217:// the phone starts switched off and the boot route brings it up first.
TEST_F(QvxPhone, BackupAndRestoreOverTheNetworkWithTheLocalPortsBytes) {
    const std::string local_dir = scratch_file("local"), boot_log = scratch_file("boot.log"),
                      backup_log = scratch_file("backup.log"), restore_log = scratch_file("restore.log");
    ASSERT_EQ(run_qvx({"--sim", "--sim-profile", "off", "connect", "--boot"}, "QVX_SIM_WIRE_LOG=" + boot_log).status, 0);
    ASSERT_EQ(run_qvx({"--sim", "backup", local_dir}, "QVX_SIM_WIRE_LOG=" + backup_log).status, 0);
    ASSERT_EQ(run_qvx({"--sim", "--sim-profile", "blank", "restore", local_dir}, "QVX_SIM_WIRE_LOG=" + restore_log).status, 0);

    enum class Server { rfc2217, tcp, ser2net };
    for (const Server server : {Server::rfc2217, Server::tcp, Server::ser2net}) {
        const char *name = server == Server::rfc2217 ? "rfc2217" : server == Server::tcp ? "tcp" : "ser2net";
        SCOPED_TRACE(name);
        if (server == Server::ser2net && !ser2net_installed()) {
            ADD_FAILURE() << "ser2net is not installed";
            continue;
        }
        const std::string dir = scratch_file(std::string(name) + "-backup"),
                          source_log = scratch_file(std::string(name) + "-source.log"),
                          target_log = scratch_file(std::string(name) + "-target.log");
        const char *mode = server == Server::rfc2217 ? "--rfc2217" : server == Server::tcp ? "--tcp" : "--pty";
        const char *port = server == Server::ser2net ? nullptr : "0";
        const bool boot = server == Server::rfc2217;
        PhoneOnPty source(boot ? "off" : "service", mode, port, source_log);
        PhoneOnPty target("blank", mode, port, target_log);
        std::optional<Ser2net> source_server, target_server;
        std::string source_url = "rfc2217://" + source.device(), target_url = "rfc2217://" + target.device();
        if (server == Server::tcp) {
            source_url = "socket://" + source.device();
            target_url = "socket://" + target.device();
        } else if (server == Server::ser2net) {
            source_server.emplace(scratch_file("source.yaml"), source.device());
            target_server.emplace(scratch_file("target.yaml"), target.device());
            source_url = "rfc2217://" + source_server->address() + "?timeout=300";
            target_url = "rfc2217://" + target_server->address() + "?timeout=300";
        }

        if (boot) {
            const ToolRun connect = run_qvx({"--port", source_url, "--json", "connect", "--boot"});
            ASSERT_EQ(connect.status, 0) << connect.out << connect.err;
            EXPECT_EQ(connect.json()["route"], "boot");
            EXPECT_EQ(connect.json()["service_mode"], true);
        }
        const ToolRun backup = run_qvx({"--port", source_url, "backup", dir});
        ASSERT_EQ(backup.status, 0) << backup.out << backup.err;
        const ToolRun restore = run_qvx({"--port", target_url, "--json", "restore", dir});
        ASSERT_EQ(restore.status, 0) << restore.out << restore.err;
        EXPECT_EQ(restore.json()["verified"], true);
        for (const char *file : {"eelite.txt", "eefull.txt", "ees.txt"})
            EXPECT_EQ(file_text(dir + "/" + file), file_text(local_dir + "/" + file)) << file;

        source_server.reset();
        target_server.reset();
        EXPECT_EQ(source.stop(), 0);
        EXPECT_EQ(target.stop(), 0);
        EXPECT_EQ(file_text(source_log), (boot ? file_text(boot_log) : "") + file_text(backup_log));
        EXPECT_EQ(file_text(target_log), file_text(restore_log));
    }
}

} // namespace
} // namespace qvx::testing
