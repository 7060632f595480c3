/*
 * Checks how a listen address becomes the two URLs built from it, and when the wait for a server's
 * port succeeds or gives up. The waiting tests open a real loopback socket and pass its port in
 * the address, together with a callback that says whether the own server is listening. Success
 * needs both an answering port and a true callback, so the tests take away one of them at a time.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "tray/ServerReady.h"
#include "tray/TrayAddress.h"

namespace {

TEST(TrayAddress, BrowserAndDesktopAddresses) {
    struct Case {
        std::string addr, web, app;
    };
    const Case cases[] = {
        {"0.0.0.0:12345", "http://localhost:12345", "http://127.0.0.1:12345"},
        {"192.168.1.5:8080", "http://192.168.1.5:8080", "http://192.168.1.5:8080"},
        {"0.0.0.0:0.0.0.0", "http://localhost:0.0.0.0", "http://127.0.0.1:0.0.0.0"},
        {":12345", "http://:12345", "http://:12345"},
        {"https://h:1", "http://https://h:1", "https://h:1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tray::webUiUrl(c.addr), c.web) << c.addr;
        EXPECT_EQ(tray::appUrl(c.addr), c.app) << c.addr;
    }
}

// A loopback listener on a free port; closed with the object.
struct Listener {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    Listener() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // Nothing calls accept(), so the kernel completes the connections and keeps them in this
        // backlog.
        listen(fd, 4);
        socklen_t len = sizeof a;
        // The bind asked for port 0, so the number the kernel picked has to be read back.
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Listener() { close(fd); }
};

TEST(TrayServerReady, AnyHostMeansThisMachine) {
    Listener listener;
    for (const std::string host : {"0.0.0.0", "", "127.0.0.1"}) {
        EXPECT_TRUE(tray::waitForServerReady(host + ":" + std::to_string(listener.port),
                                             [] { return true; }, std::chrono::seconds(3)))
            << host;
    }
}

TEST(TrayServerReady, GivesUpAtTheLimit) {
    int port = 0;
    {
        // The inner scope closes the socket, which leaves a port number with no listener behind
        // it.
        Listener gone;
        port = gone.port;
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(tray::waitForServerReady("0.0.0.0:" + std::to_string(port), [] { return true; },
                                          std::chrono::milliseconds(1200)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

// An answer on the port counts only once this process's own server listens there.
TEST(TrayServerReady, WaitsForItsOwnServer) {
    Listener other;
    const std::string addr = "127.0.0.1:" + std::to_string(other.port);
    EXPECT_FALSE(tray::waitForServerReady(addr, [] { return false; },
                                          std::chrono::milliseconds(1200)));

    // Answers false, false, then true; the final count of 3 shows that the asking stops at the
    // first true.
    std::atomic<int> asked{0};
    EXPECT_TRUE(tray::waitForServerReady(addr, [&] { return ++asked >= 3; },
                                         std::chrono::seconds(10)));
    EXPECT_EQ(asked, 3);
}

}  // namespace
