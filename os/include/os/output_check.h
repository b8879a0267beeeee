// A tool's results on standard output must really go out: a write that
// fails (no space left, a reader gone while SIGPIPE is ignored, an I/O
// error) is reported and makes the tool fail, never pass for success.
// For tools that print through stdio; the console keeps ignoring what its
// output reports.
#pragma once

// Makes standard output keep up to 1 MiB until the end or the next flush:
// a one-shot tool's results then go out in one piece, and a write that fails
// is seen where its reason can still be told.  Call before the first output.
void output_keep_until_flush(void);

// Pushes out what standard output holds.  False when a write on it failed,
// now or earlier; the first failure is reported as one line on stderr,
// "<program>: cannot write the output: <reason>", later ones not again.
bool output_flush_checked(const char *program);

// For output written around stdio (write(2) on descriptor 1): reports the
// failure with `error` as its reason, once, as output_flush_checked does.
void output_report_failure(const char *program, int error);

// The end of a tool: output_flush_checked, then `status`, or 1 when the
// output failed and `status` was 0.
int output_finish(const char *program, int status);
