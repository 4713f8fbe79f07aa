// qvx-phone on a pseudo-terminal, driven by the qvx tool as by any program that opens a
// serial device. These run in real time (a pseudo-terminal has no virtual clock), briefly.
#include "support/library_test.h"
#include "tool/tool_runner.h"
#include "transport/errors.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <netinet/tcp.h>
#include <poll.h>
#include <thread>
#include <functional>
#include <chrono>
#include <atomic>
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
        const std::string program = std::string(QVX_BINARY_DIR "/tools/qvx-phone/qvx-phone");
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
    const std::string program = std::string(QVX_BINARY_DIR "/tools/qvx-phone/qvx-phone");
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
    bool without_ser2net = false;
    for (const Server server : {Server::rfc2217, Server::tcp, Server::ser2net}) {
        const char *name = server == Server::rfc2217 ? "rfc2217" : server == Server::tcp ? "tcp" : "ser2net";
        SCOPED_TRACE(name);
        if (server == Server::ser2net && !ser2net_installed()) {
            without_ser2net = true;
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
    if (without_ser2net) GTEST_SKIP() << "ser2net is not installed: the other servers passed";
}

// The library in this process, on COM1 to a local simulated phone on virtual time and on COM2
// to qvx-phone over the network: the same calls on both, the same outcome.
class LocalAndNetworkPorts : public ToolTest {
  protected:
    void SetUp() override { reset_library_state(); }
    void TearDown() override {
        reset_library_state();
        ::unsetenv("QVX_SETTINGS");
        ::unsetenv("QVX_SIM_WIRE_LOG");
    }
    void map_ports(const std::string &com2) {
        const std::string settings = scratch_file(
            "ports.reg", "[QVX_Library\\Ports]\n\"COM1\"=\"sim:fast\"\n\"COM2\"=\"" + com2 + "\"\n");
        ::setenv("QVX_SETTINGS", settings.c_str(), 1);
    }
};

// A speed or parity the phone does not listen with garbles the bytes on the network's line as
// on a local one: the phone hears the same garbage and answers nothing, the ping fails alike.
TEST_F(LocalAndNetworkPorts, AWrongSpeedOrParityGarblesAsOnALocalLine) {
    const std::string local_log = scratch_file("local.log"), network_log = scratch_file("network.log");
    PhoneOnPty phone("service", "--rfc2217", "0", network_log);
    map_ports("rfc2217://" + phone.device());
    ::setenv("QVX_SIM_WIRE_LOG", local_log.c_str(), 1);
    struct Case {
        uint32_t baud;
        uint8_t parity;
        int32_t answered;
    } cases[] = {{57600, 0, 0}, {115200, 2, 0}, {113000, 0, 1}, {115200, 0, 1}};
    // Both phones live through all cases, so their garbage runs alike from byte to byte.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.baud) + " parity " + std::to_string(c.parity));
        int32_t results[2];
        uint32_t errors[2];
        for (int32_t index : {0, 1}) {
            const QvxHandle h = WComOpen(index, c.baud);
            ASSERT_NE(h, QVX_INVALID_HANDLE);
            ASSERT_EQ(WComParity(h, c.parity), 1);
            results[index] = WPingMobile(h);
            errors[index] = WComGetLastError();
            ASSERT_EQ(WComClose(h), 1);
        }
        EXPECT_EQ(results[0], c.answered);
        EXPECT_EQ(results[1], results[0]);
        if (!c.answered) {
            EXPECT_EQ(errors[0], error_word(fid::WComRead, err::no_header));
            EXPECT_EQ(errors[1], errors[0]);
        }
    }
    EXPECT_EQ(phone.stop(), 0);
    const std::string local = file_text(local_log);
    EXPECT_NE(local.find("| heard"), std::string::npos) << local;
    EXPECT_EQ(file_text(network_log), local);
}

// Between the library and qvx-phone: passes the bytes both ways, and once cut() is called lets
// `more` further bytes through from the phone, then closes both connections. Takes one
// connection after another.
class CuttingProxy {
  public:
    explicit CuttingProxy(uint16_t upstream_port) : upstream_port_(upstream_port) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        socklen_t size = sizeof a;
        bind(listener_, reinterpret_cast<sockaddr *>(&a), size);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &size);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~CuttingProxy() {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    void cut(int more) { more_ = more; }
    bool was_cut() const { return cut_done_; }
    uint16_t port = 0;

  private:
    static sockaddr_in loopback(uint16_t p) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(p);
        return a;
    }
    void run() {
        while (!stop_) {
            pollfd l{listener_, POLLIN, 0};
            if (poll(&l, 1, 10) <= 0) continue;
            const int client = accept(listener_, nullptr, nullptr);
            const int phone = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in a = loopback(upstream_port_);
            if (connect(phone, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0) pass(client, phone);
            close(phone);
            close(client);
        }
    }
    void pass(int client, int phone) {
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(phone, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {phone, POLLIN, 0}};
            if (poll(p, 2, 1) < 0) return;
            uint8_t chunk[4096];
            if (p[0].revents) {
                const ssize_t n = recv(client, chunk, sizeof chunk, 0);
                if (n <= 0) return;
                send(phone, chunk, size_t(n), MSG_NOSIGNAL);
            }
            if (p[1].revents) {
                const int more = more_;
                ssize_t n = recv(phone, chunk, more >= 0 ? size_t(std::min<int>(more, sizeof chunk)) : sizeof chunk, 0);
                if (more == 0) n = 0;
                if (n <= 0) break;
                send(client, chunk, size_t(n), MSG_NOSIGNAL);
                if (more > 0) more_ = more - int(n);
            }
        }
        if (more_ >= 0) cut_done_ = true, more_ = -1;
    }

    uint16_t upstream_port_;
    int listener_ = -1;
    std::atomic<int> more_{-1};
    std::atomic<bool> stop_{false}, cut_done_{false};
    std::thread thread_;
};

// Progress of the backup below: after the third block it cuts, on the network by the proxy
// in the middle of the phone's next answer, on the local port by an adapter that is gone.
std::function<void()> after_third_block;
std::vector<uint16_t> backed_up;
void QVX_CALL note_block(uint16_t, uint16_t, uint16_t current) {
    backed_up.push_back(current);
    if (backed_up.size() == 3 && after_third_block) after_third_block();
}

// A server that drops the connection in the middle of a block backup: the read in progress
// fails, and every later request fails to go out, as on a local port whose adapter is pulled;
// the blocks before are in the file, and the port still closes and opens again. A dead
// connection fails each call at once, so the rest of the backup waits for no time-out.
TEST_F(LocalAndNetworkPorts, ADroppedConnectionInABackupFailsItAsAPulledAdapterDoesAndThePortStillCloses) {
    PhoneOnPty phone("service", "--rfc2217", "0");
    ASSERT_EQ(phone.device().rfind("127.0.0.1:", 0), 0u) << phone.device();
    CuttingProxy proxy(static_cast<uint16_t>(std::stoi(phone.device().substr(10))));
    map_ports("rfc2217://127.0.0.1:" + std::to_string(proxy.port) + "?timeout=500");
    struct Run {
        int32_t result = -1;
        uint32_t store_error = 0, error_word = 0;
        std::vector<uint16_t> blocks;
        std::string file;
    } runs[2];
    for (int32_t index : {0, 1}) {
        SCOPED_TRACE(index == 0 ? "local" : "network");
        reset_library_state();
        std::shared_ptr<sim::Phone> local;
        if (index == 0) {
            local = sim::make_phone("", sim::virtual_clock());
            sim::plug("COM1", local);
            after_third_block = [&local] { local->wire().pc_faults.read = local->wire().pc_faults.write = true; };
        } else {
            after_third_block = [&proxy] { proxy.cut(2); };
        }
        backed_up.clear();
        const QvxHandle h = WComOpen(index, 115200);
        ASSERT_NE(h, QVX_INVALID_HANDLE);
        ASSERT_EQ(WComSetTimeOut(h, 300), 1);
        const std::string path = scratch_file("eelite-" + std::to_string(index) + ".txt");
        FILE *file = WFileOpen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        const auto started = std::chrono::steady_clock::now();
        runs[index].result = WComWriteUsedBlocksFromEeliteToFile(h, file, note_block);
        const auto took = std::chrono::steady_clock::now() - started;
        runs[index].store_error = GiveLastEeError();
        runs[index].error_word = WComGetLastError();
        WFileClose(file);
        runs[index].file = file_text(path);
        runs[index].blocks = backed_up;
        if (local) local->wire().pc_faults = {};
        EXPECT_EQ(WComClose(h), 1);
        if (index == 1) {
            EXPECT_TRUE(proxy.was_cut());
            std::printf("the backup cut over the network failed after %lld ms of real time\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
            // The slot and the server are there for the next open.
            const QvxHandle again = WComOpen(index, 115200);
            ASSERT_NE(again, QVX_INVALID_HANDLE);
            EXPECT_EQ(WPingMobile(again), 1);
            EXPECT_EQ(WComClose(again), 1);
        }
    }
    after_third_block = nullptr;
    EXPECT_EQ(runs[0].result, 0);
    EXPECT_EQ(runs[0].blocks.size(), 3u);
    EXPECT_EQ(runs[0].store_error, 3u); // "Transmission-Error PC -> Mob"
    EXPECT_EQ(runs[0].error_word, error_word(fid::WComWrite, err::write_failed));
    EXPECT_EQ(runs[1].result, runs[0].result);
    EXPECT_EQ(runs[1].store_error, runs[0].store_error);
    EXPECT_EQ(runs[1].error_word, runs[0].error_word);
    EXPECT_EQ(runs[1].blocks, runs[0].blocks);
    EXPECT_EQ(runs[1].file, runs[0].file);
    EXPECT_EQ(phone.stop(), 0);
}

} // namespace
} // namespace qvx::testing
