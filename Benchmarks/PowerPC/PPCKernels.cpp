// The four benchmark kernels of bin/ (see README.md) on our PowerPC core and,
// side by side in the same run, on qemu-ppc: each kernel runs on both in
// alternation, the best time of each is kept, and the program prints
// millions of instructions per second and the ratio ours / qemu-ppc. qemu-ppc's
// start-up is taken out: its rate is that of N iterations over that of one. It also
// checks that our core's checksum matches qemu-ppc's (fpfma differs by design:
// our multiply-add rounds twice).
//
//   ppc_kernels [--rounds N] [--qemu PATH] [--no-qemu] [--scale F] [--kernel NAME]

#include "CPU/PowerPC/PPC.h"
#include "PPCRAMBus.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// Declared by hand for posix_spawnp, so that qemu-ppc starts with this process's own environment.
extern char **environ;

namespace
{
  // 8 MB. It must stay a power of two, because CBenchmarkRAMBus wraps addresses with a mask of
  // size - 1.
  constexpr uint32_t kRAMSize = 0x800000;

  struct Kernel
  {
    // Also the suffix of the image and ELF file names and the value --kernel matches. main
    // compares it with "fpfma" to excuse a differing checksum.
    const char *name;
    // For "int" at N = 2000 this is 11568 + 199071 * 2000 = 398,153,568 instructions.
    uint64_t a, b;   // count(N) = a + b * N
    uint32_t n;      // iterations run here (a fraction of the README's bench N for int and branch)
  };

  constexpr Kernel kKernels[] = {
    { "int", 11568, 199071, 2000 },
    { "branch", 341495, 157718, 2000 },
    { "fp", 11156, 20132, 6000 },
    { "fpfma", 11156, 16694, 6000 },
  };

  std::vector<uint8_t> ReadFile(const std::string &path)
  {
    // A file that cannot be opened gives an empty vector, which RunOurs catches by its size check.
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // Big-endian bytes into host-order words at a byte offset.
  void PlaceWords(std::vector<uint32_t> &words, uint32_t offset, const std::vector<uint8_t> &bytes)
  {
    // Bytes 60 0D F0 0D become the word 0x600DF00D on any host. The offset must be a multiple of
    // 4. One to three bytes left over at the end are dropped, and writing the test as i + 3 keeps
    // an empty input from underflowing.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4)
      words[(offset + i) / 4] = (uint32_t)bytes[i] << 24 | (uint32_t)bytes[i + 1] << 16 | (uint32_t)bytes[i + 2] << 8 | bytes[i + 3];
  }

  // ok starts false, so each early return counts as a failure. main looks at the time and checksum
  // only when ok is set.
  struct Run
  {
    double seconds = 0;
    uint32_t checksum = 0;
    bool ok = false;
  };

  Run RunOurs(const Kernel &k, uint32_t n)
  {
    Run run;
    const std::string dir = VELMORANTE_PPC_KERNEL_DIR;
    std::vector<uint8_t> image = ReadFile(dir + "/kernel_" + k.name + ".bin");
    std::vector<uint8_t> reset = ReadFile(dir + "/reset_vector.bin");
    // The image must reach past the words at offsets 4 and 0xC used below, and the reset file must
    // fill its 4 KB page exactly (0x400 words).
    if (image.size() < 0x20 || reset.size() != 0x1000)
    {
      std::fprintf(stderr, "kernel image or reset vector missing in %s\n", dir.c_str());
      return run;
    }
    CBenchmarkRAMBus bus(kRAMSize);
    std::vector<uint32_t> resetPage(0x400, 0);
    PlaceWords(bus.words, 0x10000, image);
    PlaceWords(resetPage, 0, reset);
    // The word at image offset 4 is the iteration count, replaced before the run. The word at
    // offset 0xC holds the address where the kernel parks when done.
    bus.words[0x10004 / 4] = n;
    const uint32_t spin = bus.words[0x1000C / 4];
    const PPCFetchRegion regions[] = {
      { 0, kRAMSize - 1, bus.words.data() },
      { 0xFFF00000, 0xFFF00FFF, resetPage.data() },
      { 0, 0, nullptr },
    };
    PPCInit({ 0x71202, 0x25, 7 });
    PPCAttachBus(&bus);
    // Loads and stores reach the RAM directly, as on the board.
    PPCSetDirectRAM(reinterpret_cast<uint8_t *>(bus.words.data()), kRAMSize);
    PPCSetFetchRegions(regions);
    PPCReset();

    // Serves only as a bound: the loop below gives up after about twice this many instructions, so
    // a kernel that never reaches its spin address still ends. main adds the same 19 when it works
    // out our rate.
    const uint64_t expected = k.a + k.b * n + 19;
    uint64_t executed = 0;
    const auto start = std::chrono::steady_clock::now();
    // The PC is checked only between slices, so the last slice may include idle turns at the spin
    // address. executed counts those too, whereas main takes its instruction count from the
    // formula.
    while (PPCGetPC() != spin && executed < expected * 2)
      executed += (uint64_t)PPCExecute(1000000);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.checksum = bus.words[0x100 / 4];
    // Parking at the spin address is not enough: the kernel must also have stored its completion
    // word at 0x104. The bus is new for each run and starts zeroed, so the word cannot be left
    // over from an earlier one.
    run.ok = PPCGetPC() == spin && bus.words[0x104 / 4] == 0x600DF00D;
    if (!run.ok)
      std::fprintf(stderr, "kernel_%s did not finish on our core\n", k.name);
    return run;
  }

  // Runs qemu-ppc on the ELF form and reads "checksum=0x..." from its output.
  Run RunQemu(const std::string &qemu, const Kernel &k, uint32_t n)
  {
    Run run;
    const std::string elf = std::string(VELMORANTE_PPC_KERNEL_DIR) + "/kernel_" + k.name;
    const std::string count = std::to_string(n);
    int fds[2];
    if (pipe(fds) != 0)
      return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, standard output becomes the pipe's write end, and the read end, which it has
    // no use for, is closed.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = { qemu, "-cpu", "603e", elf, count };
    std::vector<char *> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn. The list
    // ends with a null pointer, as exec-style calls require.
    for (auto &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, qemu.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its own write end, or read below would never see end of file.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t got;
    // Reading to end of file before waiting keeps the child from blocking on a full pipe.
    while (spawned == 0 && (got = read(fds[0], buf, sizeof(buf))) > 0)
      out.append(buf, (size_t)got);
    close(fds[0]);
    if (spawned != 0)
    {
      std::fprintf(stderr, "cannot start %s\n", qemu.c_str());
      return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The time spans process creation to exit, start-up included. main cancels that part with a
    // run of one iteration.
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t at = out.find("checksum=0x");
    run.ok = WIFEXITED(status) && at != std::string::npos;
    // The 11 skips the length of "checksum=0x", leaving strtoul at the first hex digit.
    if (run.ok)
      run.checksum = (uint32_t)std::strtoul(out.c_str() + at + 11, nullptr, 16);
    else
      std::fprintf(stderr, "qemu-ppc failed on kernel_%s: %s\n", k.name, out.c_str());
    return run;
  }
}

int main(int argc, char **argv)
{
  int rounds = 3;
  double scale = 1.0;
  std::string qemu = "qemu-ppc";
  bool withQemu = true;
  std::string only;
  // An option that lacks its value fails the i + 1 < argc test and falls through to the usage
  // message.
  for (int i = 1; i < argc; i++)
  {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
      rounds = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--scale") && i + 1 < argc)
      scale = std::max(0.01, std::atof(argv[++i]));
    else if (!std::strcmp(argv[i], "--qemu") && i + 1 < argc)
      qemu = argv[++i];
    else if (!std::strcmp(argv[i], "--no-qemu"))
      withQemu = false;
    else if (!std::strcmp(argv[i], "--kernel") && i + 1 < argc)
      only = argv[++i];
    else
    {
      std::fprintf(stderr, "usage: %s [--rounds N] [--scale F] [--qemu PATH] [--no-qemu] [--kernel NAME]\n", argv[0]);
      return 2;
    }
  }

  std::printf("%-7s %10s %12s %12s %8s  %s\n", "kernel", "N", "ours M/s", "qemu M/s", "ratio", "checksum");
  bool allOk = true;
  for (const Kernel &k : kKernels)
  {
    if (!only.empty() && only != k.name)
      continue;
    // --scale 0.25 turns 2000 iterations into 500. The floor of 1 keeps a tiny scale from asking
    // for none.
    const uint32_t n = std::max<uint32_t>(1, (uint32_t)(k.n * scale));
    // The three minima are kept separately, so they may come from different rounds. Each stays
    // empty until a run succeeds.
    std::optional<Run> bestOurs, bestQemu, bestQemuStart;
    for (int r = 0; r < rounds; r++)
    {
      Run ours = RunOurs(k, n);
      if (ours.ok && (!bestOurs || ours.seconds < bestOurs->seconds))
        bestOurs = ours;
      if (withQemu)
      {
        Run peer = RunQemu(qemu, k, n);
        if (peer.ok && (!bestQemu || peer.seconds < bestQemu->seconds))
          bestQemu = peer;
        Run start = RunQemu(qemu, k, 1);
        if (start.ok && (!bestQemuStart || start.seconds < bestQemuStart->seconds))
          bestQemuStart = start;
      }
    }
    if (!bestOurs)
    {
      allOk = false;
      continue;
    }
    const double instructions = (double)(k.a + k.b * n);
    const double ours = (instructions + 19) / bestOurs->seconds / 1e6;
    char peer[32] = "-", ratio[32] = "-";
    char hex[16];
    std::snprintf(hex, sizeof(hex), "0x%08x", bestOurs->checksum);
    std::string check = hex;
    // With n = 1 there would be no iterations left to rate, and a difference of zero or less gives
    // no usable time. In those cases the columns stay "-" and the checksums are not compared.
    if (n > 1 && bestQemu && bestQemuStart && bestQemu->seconds > bestQemuStart->seconds)
    {
      // Subtracting the one-iteration run cancels both start-up and the constant a. For "int" at
      // 2000 that leaves 199071 * 1999 = 397,942,929 instructions over the time difference.
      const double q = (double)(k.b * (n - 1)) / (bestQemu->seconds - bestQemuStart->seconds) / 1e6;
      std::snprintf(peer, sizeof(peer), "%.0f", q);
      std::snprintf(ratio, sizeof(ratio), "%.3f", ours / q);
      const bool same = bestQemu->checksum == bestOurs->checksum;
      if (!same && std::strcmp(k.name, "fpfma") != 0)
        allOk = false;
      check += same ? " (same as qemu-ppc)" : (std::strcmp(k.name, "fpfma") ? " (DIFFERS from qemu-ppc)" : " (qemu-ppc fuses)");
    }
    std::printf("%-7s %10u %12.0f %12s %8s  %s\n", k.name, n, ours, peer, ratio, check.c_str());
    std::fflush(stdout);
  }
  return allOk ? 0 : 1;
}
