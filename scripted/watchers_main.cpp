// atb-bench-watchers: a served battle as players watch it, for the benchmark. Runs
// TRACKER ARGUMENTS... (which serve at port 0), opens COUNT streams of its view once it says where,
// waits for each one's first page, then hands it standard input and reads every stream to its
// end, as browsers would. Exits with the tracker's status. With COUNT 0 the tracker need not serve.
// On standard error at the end: the seconds from the first byte of input handed over to the
// tracker's end, the battle as watched, without the starts of the tracker and the streams.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(3);
}

int stream(int port) {
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    fail("connect");
  }
  const std::string request = "GET /events HTTP/1.1\r\nHost: bench\r\n\r\n";
  if (write(client, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    fail("write");
  }
  // Its first page, whole or not: the stream is open.
  std::string got;
  std::array<char, 65536> bytes{};
  while (got.find("event: state") == std::string::npos) {
    const ssize_t read = ::read(client, bytes.data(), bytes.size());
    if (read <= 0) {
      fail("read");
    }
    got.append(bytes.data(), static_cast<std::size_t>(read));
  }
  return client;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: atb-bench-watchers COUNT TRACKER [ARGUMENTS...]\n");
    return 2;
  }
  const int count = std::atoi(argv[1]);
  std::array<int, 2> input{};
  std::array<int, 2> errors{};
  if (pipe(input.data()) != 0 || pipe(errors.data()) != 0) {
    fail("pipe");
  }
  const pid_t tracker = fork();
  if (tracker == 0) {
    dup2(input[0], 0);
    dup2(errors[1], 2);
    close(input[0]);
    close(input[1]);
    close(errors[0]);
    close(errors[1]);
    execv(argv[2], argv + 2);
    fail("exec");
  }
  close(input[0]);
  close(errors[1]);
  // Where it serves: the first line on its standard error.
  std::string said;
  std::array<char, 4096> bytes{};
  while (count > 0 && said.find('\n') == std::string::npos) {
    const ssize_t read = ::read(errors[0], bytes.data(), bytes.size());
    if (read <= 0) {
      fail("the tracker said nowhere it serves");
    }
    said.append(bytes.data(), static_cast<std::size_t>(read));
  }
  std::smatch found;
  if (count > 0 &&
      !std::regex_search(said, found, std::regex("http://127\\.0\\.0\\.1:([0-9]+)/"))) {
    fail("the tracker said nowhere it serves");
  }
  std::vector<pollfd> watched;
  watched.push_back({errors[0], POLLIN, 0});
  for (int k = 0; k < count; ++k) {
    watched.push_back({stream(std::stoi(found[1])), POLLIN, 0});
  }
  const auto start = std::chrono::steady_clock::now();
  // Its input is copied apart, so that a tracker busy with it never keeps its streams unread.
  std::thread copying([&input] {
    std::array<char, 65536> block{};
    ssize_t read = 0;
    while ((read = ::read(0, block.data(), block.size())) > 0) {
      if (write(input[1], block.data(), static_cast<std::size_t>(read)) != read) {
        fail("write");
      }
    }
    close(input[1]);
  });
  std::size_t open = watched.size();
  while (open > 0) {
    if (poll(watched.data(), watched.size(), -1) < 0) {
      fail("poll");
    }
    for (pollfd& each : watched) {
      if (each.fd < 0 || each.revents == 0) {
        continue;
      }
      const ssize_t read = ::read(each.fd, bytes.data(), bytes.size());
      if (read <= 0) {
        close(each.fd);
        each.fd = -1;
        --open;
      }
    }
  }
  copying.join();
  int status = 0;
  waitpid(tracker, &status, 0);
  const std::chrono::duration<double> battle = std::chrono::steady_clock::now() - start;
  std::fprintf(stderr, "%.6f\n", battle.count());
  return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}
