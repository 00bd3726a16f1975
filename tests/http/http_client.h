#pragma once

// A small HTTP/1.1 client over a raw socket, so tests can send exactly the
// bytes they mean (".." in paths, oversized headers, keep-alive), and a
// runner that starts `quorvel serve` on a free port and stops it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qv::testing {

struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool closed = false;  // the server closed the connection after it

    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

inline std::string base64(const std::string& text) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        unsigned n = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8 | (unsigned char)text[i + 2];
        out += {k[n >> 18], k[(n >> 12) & 63], k[(n >> 6) & 63], k[n & 63]};
    }
    if (i + 1 == text.size()) {
        unsigned n = (unsigned char)text[i] << 16;
        out += {k[n >> 18], k[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == text.size()) {
        unsigned n = (unsigned char)text[i] << 16 | (unsigned char)text[i + 1] << 8;
        out += {k[n >> 18], k[(n >> 12) & 63], k[(n >> 6) & 63], '='};
    }
    return out;
}

// One connection to 127.0.0.1:port; several requests may go over it.
class HttpConnection {
public:
    // `from`: the local address to connect from (another loopback address
    // such as 127.0.0.2 stands for a remote client); 0 lets the system pick.
    // `receiveBuffer`: the socket's receive buffer in bytes (0: the
    // system's), small for a client that takes a large body slowly.
    explicit HttpConnection(int port, uint32_t from = 0, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer != 0 && ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer) != 0)
            throw std::runtime_error("SO_RCVBUF failed");
        if (from != 0) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(from);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
                throw std::runtime_error("bind failed");
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect failed");
    }
    ~HttpConnection() {
        if (fd_ >= 0) ::close(fd_);
    }
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    void sendRaw(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;  // the server may close early (413); the reply tells
            done += size_t(n);
        }
    }

    // Reads one reply; status 0 when none came within `timeout`.
    HttpReply read(bool head = false, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        HttpReply r;
        auto deadline = std::chrono::steady_clock::now() + timeout;
        size_t end;
        while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill(deadline)) return r;
        std::string head_ = buffer_.substr(0, end);
        buffer_.erase(0, end + 4);
        size_t lineEnd = head_.find("\r\n");
        std::string statusLine = head_.substr(0, lineEnd);
        r.status = std::atoi(statusLine.c_str() + statusLine.find(' ') + 1);
        size_t pos = lineEnd;
        while (pos != std::string::npos && pos < head_.size()) {
            size_t next = head_.find("\r\n", pos + 2);
            std::string line = head_.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
                size_t v = line.find_first_not_of(' ', colon + 1);
                r.headers[name] = v == std::string::npos ? "" : line.substr(v);
            }
            pos = next;
        }
        if (!head && r.status != 304 && r.status != 204) {
            std::string length = r.header("content-length");
            if (!length.empty()) {
                size_t n = std::stoul(length);
                while (buffer_.size() < n)
                    if (!fill(deadline)) break;
                r.body = buffer_.substr(0, n);
                buffer_.erase(0, std::min(n, buffer_.size()));
            } else {
                while (fill(deadline)) {
                }
                r.body = std::move(buffer_);
                buffer_.clear();
            }
        }
        r.closed = r.header("connection") == "close";
        return r;
    }

    // True when the server has closed the connection (an end or a reset is
    // waiting to be read), without waiting.
    bool peerClosed() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        char byte;
        ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

    // Takes in what the server has sent until `bytes` are in (kept for
    // read()); false when they did not come within `timeout`.
    bool receiveAtLeast(size_t bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (buffer_.size() < bytes)
            if (!fill(deadline)) return false;
        return true;
    }

    HttpReply request(const std::string& raw, bool head = false) {
        sendRaw(raw);
        return read(head);
    }

private:
    bool fill(std::chrono::steady_clock::time_point deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) return false;
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, size_t(n));
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
};

// A request with the usual headers; `extra` lines end with "\r\n".
inline std::string requestText(const std::string& method, const std::string& target, int port,
                               const std::string& extra = "", const std::string& body = "") {
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + extra;
    if (!body.empty() || method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

inline std::string basicAuth(const std::string& user, const std::string& password) {
    return "Authorization: Basic " + base64(user + ":" + password) + "\r\n";
}

// `quorvel serve` as a child process, on a port it picked itself.
class ServerProcess {
public:
    // `args` follow "serve"; "--listen 127.0.0.1:0" is added. `maxFiles`
    // (unless 0) bounds the server's descriptors (soft and hard limit).
    explicit ServerProcess(const std::vector<std::string>& args, const std::string& errFile, rlim_t maxFiles = 0) {
        const char* bin = std::getenv("QV_BIN_DIR");
        std::string exe = std::string(bin ? bin : ".") + "/quorvel";
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, 2);
            if (maxFiles != 0) {
                rlimit files{maxFiles, maxFiles};
                ::setrlimit(RLIMIT_NOFILE, &files);
            }
            std::vector<std::string> all{exe, "serve", "--listen", "127.0.0.1:0"};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(exe.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
        // The first line says where the server listens.
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char c[256];
            ssize_t n = ::read(out_, c, sizeof c);
            if (n <= 0) break;
            line.append(c, size_t(n));
        }
        if (size_t end = line.find('\n'); end != std::string::npos) {
            pending_ = line.substr(end + 1);
            line.resize(end + 1);
        }
        firstLine_ = line;
        size_t at = line.find("http://127.0.0.1:");
        if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 17);
    }
    ~ServerProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& firstLine() const { return firstLine_; }
    // The next line of standard output after the first, without its line
    // feed; "" when none comes within `wait`.
    std::string nextLine(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (pending_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 200) <= 0) continue;
            char c[256];
            ssize_t n = ::read(out_, c, sizeof c);
            if (n <= 0) break;
            pending_.append(c, size_t(n));
        }
        const size_t end = pending_.find('\n');
        if (end == std::string::npos) return "";
        std::string next = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return next;
    }

    // Sends `sig` and waits up to `wait` for the exit; the exit status, or
    // -1 when the process did not end in time.
    int stop(int sig, std::chrono::milliseconds wait, std::string* rest = nullptr) {
        ::kill(pid_, sig);
        auto deadline = std::chrono::steady_clock::now() + wait;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                if (rest) {
                    char c[4096];
                    ssize_t n;
                    while ((n = ::read(out_, c, sizeof c)) > 0) rest->append(c, size_t(n));
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    bool exited_ = false;
    std::string firstLine_;
    std::string pending_;  // read after the first line
};

}  // namespace qv::testing
