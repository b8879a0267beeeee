/* Tovrik bench files: the one reader of tovrik-bench(5), for programs in any
 * language.
 *
 * A bench file names the board's lines, gives its channels' limits and says
 * how the simulated unit under test answers the relays.  These calls read
 * and check it exactly as tovrik-io and tovrik-sim do, and hand it back as
 * one JSON object, so that a script (Python's tovrik package among them)
 * takes the same file the same way and refuses a file with a mistake with
 * the tools' own line.
 *
 * Exported by libtovrik-bench, a library of its own beside the driver's: it
 * needs no board and touches none.  Every call is safe from any thread.
 *
 * Errors: NULL with errno set and a one-line reason in why (NUL-terminated,
 * cut to size; nothing is written when why is NULL or size is 0).  The
 * reason carries no program name: the caller prints it after its own. */
#ifndef TOVRIK_BENCH_H
#define TOVRIK_BENCH_H

#include <stddef.h>

#include <tovrik.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads and checks the bench file at path.  Returns the bench as one JSON
 * object, NUL-terminated, to be given back with tovrik_bench_free:
 *
 *   {"path": "bench.toml",
 *    "relays": {"uut_power": 5}, "inputs": {"uut_ready": 3},
 *    "channels": {"vsupply": 4, "case_temp": 10},
 *    "limits": [{"channel": 4, "unit": "V", "min": 2.4, "max": 2.6},
 *               {"channel": 10, "unit": "degC", "max": 60.0}],
 *    "simulate": {
 *      "inputs": [{"input": 3, "follows": "uut_power", "delay_us": 50000}],
 *      "channels": [{"channel": 4, "when": "uut_power", "on_volts": 2.5,
 *                    "off_volts": 0.0, "delay_us": 0, "ramp_us": 20000,
 *                    "noise_volts": 0.01}],
 *      "heat": {"channel": 10, "heats": "uut_power", "from_degc": 25.0,
 *               "rise_degc_per_s": 0.5, "fall_degc_per_s": 0.5,
 *               "up_to_degc": 45.0}}}
 *
 * Names are keyed by name, each with its line's number, lowest number first;
 * "limits" lists the channels with a min or a max (unit "V", or "degC" on
 * the thermistor channel when the file gives them so), each limit only when
 * given; "heat" is null without one.  A path that is not UTF-8 is shown
 * with U+FFFD in "path".
 *
 * NULL when the file cannot be used, errno then:
 *   EINVAL   a mistake in the file, or a NULL path:
 *            "bench.toml:3: relay 25 is out of range 0..19"; or a path that
 *            names a FIFO, a device or a socket, refused without being opened
 *   EFBIG    larger than 256 KiB, the most a bench file may hold (not read)
 *   EISDIR   a directory
 *   ENOMEM   no memory
 *   other    the file cannot be read (ENOENT, EACCES, ...):
 *            "bench file 'bench.toml': No such file or directory" */
TOVRIK_API char *tovrik_bench_read(const char *path, char *why, size_t size);

/* The same for length bytes of text held in memory (which may hold NUL),
 * read as the bench file path (the name its messages give: "b.toml:2: ...").
 * errno EINVAL, EFBIG (more than 256 KiB) or ENOMEM. */
TOVRIK_API char *tovrik_bench_parse(const char *text, size_t length, const char *path, char *why,
                                    size_t size);

/* Gives back what tovrik_bench_read or tovrik_bench_parse returned; NULL
 * does nothing. */
TOVRIK_API void tovrik_bench_free(char *json);

/* The board's facts that bench files are checked against, as one JSON
 * object, the same text on every call (never freed):
 *   {"relays": 20, "inputs": 32, "channels": 11, "thermistor_channel": 10,
 *    "counts_per_volt": 819, "temp_invalid": 999.989990234375}
 * (temp_invalid is TOVRIK_TEMP_INVALID as a double: what tovrik_celsius
 * answers outside the thermistor's table). */
TOVRIK_API const char *tovrik_bench_board(void);

#ifdef __cplusplus
}
#endif

#endif /* TOVRIK_BENCH_H */
