"""Wall time and peak memory of one command, for the benchmarks of the commands.

Linux carries a process's memory high-water mark across exec, so a program started
straight from Python would report Python's size as its own. A small static launcher,
built once into the build folder, forks, sets up standard input and output from files,
runs the program, and prints its wall time and peak resident memory.
"""
import os
import pathlib
import statistics
import subprocess

ENVIRONMENT = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL": "C"}

LAUNCHER = r"""
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
/* launcher STDIN STDOUT PROGRAM ARG...: prints "SECONDS PEAK_KIB EXIT_STATUS CPU_SECONDS",
   the CPU time user and system, which a loaded machine stretches less than the wall time. */
int main(int argc, char **argv) {
    if (argc < 4) return 2;
    /* A regular file left by the run before goes before the clock starts: emptying
       hundreds of megabytes of its pages would be timed as this run's. */
    struct stat left;
    if (stat(argv[2], &left) == 0 && S_ISREG(left.st_mode)) unlink(argv[2]);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t child = fork();
    if (child == 0) {
        int in = open(argv[1], O_RDONLY);
        int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        execv(argv[3], argv + 3);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (wait4(child, &status, 0, &usage) < 0) return 1;
    clock_gettime(CLOCK_MONOTONIC, &end);
    double seconds = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
    double cpu = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    printf("%.6f %ld %d %.6f\n", seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
           cpu);
    return 0;
}
"""


def build_launcher(build_folder):
    build_folder = pathlib.Path(build_folder)
    build_folder.mkdir(parents=True, exist_ok=True)
    source = build_folder / "measure_launcher.c"
    program = build_folder / "measure_launcher"
    source.write_text(LAUNCHER)
    subprocess.run(["gcc", "-O2", "-static", "-o", str(program), str(source)], check=True)
    return program


class Measurer:
    """measure(argv, stdin, stdout) -> (median seconds, peak KiB, exit status) over `runs` runs;
    the median CPU seconds (user and system) of the last measure() are left in `cpu`."""

    def __init__(self, build_folder, runs=3):
        self.launcher = build_launcher(build_folder)
        self.runs = runs
        self.cpu = 0.0

    def measure(self, argv, stdin="/dev/null", stdout="/dev/null"):
        program = argv[0] if os.path.isabs(argv[0]) else _which(argv[0])
        times, peaks, cpus, status = [], [], [], 0
        for _ in range(self.runs):
            result = subprocess.run([str(self.launcher), str(stdin), str(stdout), program] + [str(a) for a in argv[1:]],
                                    env=ENVIRONMENT, check=True, capture_output=True, text=True)
            seconds, peak, status, cpu = result.stdout.split()
            times.append(float(seconds))
            peaks.append(int(peak))
            cpus.append(float(cpu))
        self.cpu = statistics.median(cpus)
        return statistics.median(times), max(peaks), int(status)


def _which(name):
    for folder in ENVIRONMENT["PATH"].split(":"):
        candidate = pathlib.Path(folder) / name
        if candidate.exists():
            return str(candidate)
    raise FileNotFoundError(name)
