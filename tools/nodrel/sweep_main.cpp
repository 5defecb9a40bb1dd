// nodrel_sweep TOOL SAMPLES WORKDIR: runs the nodrel tool on damaged copies of every bundled
// sample and of the tree as the tool writes it in each form: cut short at many lengths and with
// single bits flipped, read as detected, as its own form and as another, converted into each
// form in turn over an existing file. Every run must end by itself within the time allowed
// (no signal, no hang) with status 0 and nothing on standard error, or with status 1, exactly
// one line "nodrel: ..." on standard error and the existing file untouched; no temporary may
// be left. Prints one line per failure (at most a few) and a summary; exit status 1 on failure.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kForms[] = {"stream", "text", "json", "form", "form-text"};
constexpr int kFormCount = 5;
constexpr auto kTimeLimit = std::chrono::seconds(10);  // generous: sanitizer builds are slow
constexpr size_t kMaxFailures = 10;                    // the sweep stops after so many
constexpr int kWorkers = 4;
constexpr size_t kMaxErrorLine = 420;  // the tool cuts long messages to about 400 bytes
constexpr const char* kKept = "existing output\n";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct TInput {
  std::string name;
  int form;  // index in kForms
  std::string bytes;
};

struct TCase {
  const TInput* input;
  std::string what;  // the damage, for messages
  std::string bytes;
  int from;  // -1: detected
  int to;
};

struct TResult {
  bool timedOut = false;
  int status = 0;  // from waitpid
};

// Runs argv with standard output and error going to files; kills it after kTimeLimit.
TResult Run(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  TResult result;
  if (failed != 0) {
    result.status = -1;
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  for (;;) {
    const pid_t done = waitpid(pid, &result.status, WNOHANG);
    if (done == pid) return result;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &result.status, 0);
      result.timedOut = true;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// What is wrong with a run's outcome; empty when it is as the tool promises.
std::string Judge(const TResult& r, const std::string& out, const std::string& err,
                  const std::string& target, ino_t targetInode, const fs::path& targetPath) {
  if (r.timedOut) return "no end within the time limit";
  if (r.status == -1) return "could not be started";
  if (WIFSIGNALED(r.status)) return "killed by signal " + std::to_string(WTERMSIG(r.status));
  const int rc = WEXITSTATUS(r.status);
  if (!out.empty()) return "wrote to standard output";
  if (rc == 0) return err.empty() ? "" : "succeeded with standard error: " + err;
  if (rc != 1) return "exit status " + std::to_string(rc) + ": " + err;
  if (err.size() > kMaxErrorLine) return "error of " + std::to_string(err.size()) + " bytes";
  if (err.rfind("nodrel: ", 0) != 0 || err.back() != '\n' ||
      std::count(err.begin(), err.end(), '\n') != 1)
    return "standard error is not one line \"nodrel: ...\": " + err;
  struct stat st {};
  if (stat(targetPath.c_str(), &st) != 0 || st.st_ino != targetInode || target != kKept)
    return "the existing output was changed";
  return "";
}

// Damaged copies: every short length near both ends and some between, and single bit flips
// spread over the input.
std::vector<std::pair<std::string, std::string>> Damage(const std::string& bytes) {
  constexpr size_t kEnds = 24, kBetween = 24, kFlips = 48;
  std::set<size_t> cuts;
  const size_t n = bytes.size();
  for (size_t i = 0; i < std::min(n, kEnds); ++i) {
    cuts.insert(i);
    cuts.insert(n - 1 - i);
  }
  for (size_t j = 1; j <= kBetween; ++j) cuts.insert(j * n / (kBetween + 1));
  std::vector<std::pair<std::string, std::string>> out;
  for (size_t cut : cuts)
    if (cut < n) out.emplace_back("cut to " + std::to_string(cut) + " bytes", bytes.substr(0, cut));
  for (size_t j = 0; j < std::min(n, kFlips); ++j) {
    const size_t at = j * n / std::min(n, kFlips);
    const int bit = static_cast<int>((j * 5 + 3) % 8);
    std::string flipped = bytes;
    flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
    out.emplace_back("bit " + std::to_string(bit) + " of byte " + std::to_string(at) + " flipped",
                     std::move(flipped));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: nodrel_sweep TOOL SAMPLES WORKDIR\n";
    return 2;
  }
  const std::string tool = argv[1];
  const fs::path samples = argv[2], work = argv[3];
  fs::remove_all(work);
  fs::create_directories(work);

  // The bundled samples, and the tree as the tool writes it in each form (with the text form
  // also on one line); the same bytes are swept once.
  std::vector<TInput> inputs;
  const char* sampleFiles[] = {"sample.nodrel", "sample.txt", "sample.json", "sample.form",
                               "sample.form.txt"};
  for (int f = 0; f < kFormCount; ++f)
    inputs.push_back({sampleFiles[f], f, ReadFile(samples / sampleFiles[f])});
  for (int f = 0; f <= kFormCount; ++f) {
    const int form = f < kFormCount ? f : 1;
    const fs::path written = work / ("written" + std::to_string(f));
    std::vector<std::string> args{tool, "convert", "--to", kForms[form]};
    if (f == kFormCount) args.emplace_back("--no-line-breaks");
    args.push_back((samples / "sample.nodrel").string());
    args.push_back(written.string());
    const TResult r = Run(args, work / "out", work / "err");
    if (r.timedOut || !WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
      std::cerr << "FAIL: writing the sample as " << kForms[form] << ": " << ReadFile(work / "err");
      return 1;
    }
    std::string bytes = ReadFile(written);
    fs::remove(written);
    const bool known = std::any_of(inputs.begin(), inputs.end(),
                                   [&](const TInput& in) { return in.bytes == bytes; });
    if (!known)
      inputs.push_back(
          {std::string("written as ") + kForms[form] + (f == kFormCount ? " on one line" : ""),
           form, std::move(bytes)});
  }

  // Each damaged copy is read as detected, as its own form and as one other form, and written
  // in the next form of a rotation.
  std::vector<TCase> cases;
  size_t turn = 0;
  for (const TInput& in : inputs)
    for (auto& [what, bytes] : Damage(in.bytes)) {
      const int other = (in.form + 1 + static_cast<int>(turn % (kFormCount - 1))) % kFormCount;
      for (int from : {-1, in.form, other})
        cases.push_back({&in, what, bytes, from, static_cast<int>(turn++ % kFormCount)});
    }

  std::atomic<size_t> next{0};
  std::atomic<int> accepted{0}, refused{0};
  std::mutex report;
  std::vector<std::string> failures;
  std::atomic<size_t> failed{0};
  auto worker = [&](int slot) {
    const std::string tag = std::to_string(slot);
    const fs::path input = work / ("in" + tag), target = work / ("target" + tag);
    const fs::path out = work / ("stdout" + tag), err = work / ("stderr" + tag);
    for (size_t i; (i = next++) < cases.size() && failed < kMaxFailures;) {
      const TCase& c = cases[i];
      WriteFile(input, c.bytes);
      WriteFile(target, kKept);
      struct stat st {};
      stat(target.c_str(), &st);
      std::vector<std::string> args{tool, "convert", "--to", kForms[c.to]};
      if (c.from >= 0) {
        args.emplace_back("--from");
        args.emplace_back(kForms[c.from]);
      }
      args.push_back(input.string());
      args.push_back(target.string());
      const TResult r = Run(args, out, err);
      const std::string problem =
          Judge(r, ReadFile(out), ReadFile(err), ReadFile(target), st.st_ino, target);
      if (problem.empty()) {
        (r.status == 0 ? accepted : refused)++;
        continue;
      }
      const std::lock_guard<std::mutex> lock(report);
      const fs::path kept = work / ("failure" + std::to_string(failures.size()));
      WriteFile(kept, c.bytes);
      failures.push_back(c.input->name + ", " + c.what + ", --from " +
                         (c.from < 0 ? "(detected)" : kForms[c.from]) + " --to " + kForms[c.to] +
                         " (input kept as " + kept.string() + "): " + problem);
      ++failed;
    }
  };
  std::vector<std::thread> threads;
  for (int slot = 0; slot < kWorkers; ++slot) threads.emplace_back(worker, slot);
  for (std::thread& t : threads) t.join();

  // Nothing but the workers' own files: a temporary left beside a target would show here.
  std::set<std::string> own{"out", "err"};
  for (int slot = 0; slot < kWorkers; ++slot)
    for (const char* file : {"in", "target", "stdout", "stderr"})
      own.insert(file + std::to_string(slot));
  for (size_t i = 0; i < failures.size(); ++i) own.insert("failure" + std::to_string(i));
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(work))
    if (own.count(entry.path().filename().string()) == 0)
      stray.push_back(entry.path().filename().string());
  for (const std::string& failure : failures) std::cout << "FAIL: " << failure << "\n";
  for (const std::string& name : stray)
    std::cout << "FAIL: left in the work directory: " << name << "\n";
  std::cout << cases.size() << " runs on " << inputs.size() << " inputs: " << accepted
            << " accepted, " << refused << " refused, " << failures.size() << " failed\n";
  return failures.empty() && stray.empty() ? 0 : 1;
}
