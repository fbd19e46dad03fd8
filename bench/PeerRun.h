// Running the peer tools the benchmarks compare with, and our own side, the same way: as whole
// processes started from an argument vector (never a shell), alternated, pinned to the same
// cores, and reported as the median of several runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rfbench {

// The argument vector posix_spawn takes, pointing into args and ending in a null.
inline std::vector<char*> SpawnArgv(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Starts the program with its output going to /dev/null; its id, 0 when it could not start.
// The search path finds peers; our programs are given by path.
inline pid_t SpawnQuiet(const std::vector<std::string>& args) {
    std::vector<char*> argv = SpawnArgv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? 0 : pid;
}

// What one run of a program cost: its wall time and, from its rusage (the process and the
// children it waited for), the processor time and page faults; wall 0 when it could not start
// or failed.
struct ProcessCost {
    double wall = 0;
    double cpu = 0; // user + system seconds
    double minorFaults = 0;
    double majorFaults = 0;
    double peakMb = 0; // the largest resident size
};

inline ProcessCost RunProcess(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = SpawnQuiet(args);
    if (pid == 0)
        return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec * 1e-6; };
    ProcessCost cost;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    cost.minorFaults = double(usage.ru_minflt);
    cost.majorFaults = double(usage.ru_majflt);
    cost.peakMb = double(usage.ru_maxrss) / 1024.0;
    return cost;
}

// Seconds the program took to run to a successful end, 0 when it could not start or failed.
inline double TimeProcess(const std::vector<std::string>& args) {
    return RunProcess(args).wall;
}

inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each command's median cost over alternated runs: every field the median of its runs, all 0
// for a command that failed once.
struct AlternatedCosts {
    std::vector<ProcessCost> medians;
    std::vector<double> Walls() const {
        std::vector<double> walls;
        for (const ProcessCost& cost : medians)
            walls.push_back(cost.wall);
        return walls;
    }
};

// Runs each command `rounds` times, alternating between them so that a change in the
// machine's load touches every side alike.
inline AlternatedCosts AlternatedRuns(const std::vector<std::vector<std::string>>& commands,
                                      int rounds) {
    std::vector<std::vector<ProcessCost>> runs(commands.size());
    std::vector<bool> failed(commands.size(), false);
    for (int r = 0; r < rounds; ++r)
        for (std::size_t c = 0; c < commands.size(); ++c) {
            if (failed[c])
                continue;
            const ProcessCost cost = RunProcess(commands[c]);
            if (cost.wall <= 0)
                failed[c] = true;
            else
                runs[c].push_back(cost);
        }
    AlternatedCosts costs;
    for (std::size_t c = 0; c < commands.size(); ++c) {
        ProcessCost median;
        if (!failed[c]) {
            const auto of = [&](double ProcessCost::*field) {
                std::vector<double> values;
                for (const ProcessCost& cost : runs[c])
                    values.push_back(cost.*field);
                return Median(values);
            };
            median = {of(&ProcessCost::wall), of(&ProcessCost::cpu), of(&ProcessCost::minorFaults),
                      of(&ProcessCost::majorFaults)};
        }
        costs.medians.push_back(median);
    }
    return costs;
}

// As AlternatedRuns: the median seconds of each command, 0 for a command that failed once.
inline std::vector<double> AlternatedMedians(const std::vector<std::vector<std::string>>& commands,
                                             int rounds) {
    return AlternatedRuns(commands, rounds).Walls();
}

// Milliseconds a frame of a peer that works through `frames` frames: its whole process over that
// many less its process over one, alternated, medians of `rounds`, so that neither its start-up
// nor its first frame counts; 0 when it is missing or fails.
inline double PeerFrameMs(const std::function<std::vector<std::string>(int frames)>& command,
                          int frames = 61, int rounds = 3) {
    const std::vector<double> medians = AlternatedMedians({command(1), command(frames)}, rounds);
    if (medians[0] <= 0 || medians[1] <= 0)
        return 0;
    return std::max(0.0, (medians[1] - medians[0]) * 1000.0 / (frames - 1));
}

// Restricts this process, and so every process it starts, to its first `cores` usable cores;
// returns the set it got (empty when the process's cores cannot be read).
inline cpu_set_t PinToFirstCoreSet(int cores) {
    cpu_set_t all, chosen;
    CPU_ZERO(&chosen);
    if (sched_getaffinity(0, sizeof(all), &all) != 0)
        return chosen;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    sched_setaffinity(0, sizeof(chosen), &chosen);
    return chosen;
}

// As PinToFirstCoreSet; returns how many cores it got.
inline int PinToFirstCores(int cores) {
    const cpu_set_t chosen = PinToFirstCoreSet(cores);
    return CPU_COUNT(&chosen);
}

// Each side's median seconds as the counter "<name>_s" and, for every side after the first (the
// reference all are measured against), "<name>_over_<first name>"; a label names the sides that
// failed (a median of 0), and is returned (empty when every side ran).
template <class State>
std::string ReportAgainstFirst(State& state, const std::vector<double>& medians,
                               const std::vector<std::string>& names) {
    std::string missing;
    for (std::size_t i = 0; i < medians.size() && i < names.size(); ++i) {
        if (medians[i] <= 0) {
            missing += " " + names[i];
            continue;
        }
        state.counters[names[i] + "_s"] = medians[i];
        if (i > 0 && medians[0] > 0)
            state.counters[names[i] + "_over_" + names[0]] = medians[i] / medians[0];
    }
    if (missing.empty())
        return missing;
    const std::string label = "not compared (missing or failed):" + missing;
    state.SetLabel(label);
    return label;
}

// The folder of the running benchmark program, where its helper programs are built.
inline std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return ".";
    std::string p(path, std::size_t(n));
    return p.substr(0, p.rfind('/'));
}

} // namespace rfbench
