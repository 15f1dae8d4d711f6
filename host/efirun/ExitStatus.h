// The exit statuses of efirun, as its usage text and the README state them.
#pragma once

#define EXIT_RUN_OK 0
#define EXIT_ENTRY_FAILED 1      // the entry point returned an error, or no action could run
#define EXIT_USAGE_OR_IMAGE 2    // usage error, or the image or the CMOS file refused before the run
#define EXIT_IMAGE_FAULTED 3     // a fault of the image or caused by it, or an unprovided service
#define EXIT_TIME_LIMIT 4
#define EXIT_CMOS_NOT_SAVED 5

// The child process that runs the image ends with its status plus this: a plain status is
// what an image gets by jumping to _exit or exit in efirun's code, and the parent reports
// it as a fault instead of passing it on.
#define EXIT_CHILD_BASE 0x60
