// Where a result named on the command line goes, decided before the run:
// a symbolic link counts as its target; a character device or a FIFO is
// written through in place (so /dev/stdout and named pipes work); a regular
// file, or a name that does not exist yet, is replaced by a complete file
// only when the run has succeeded; anything else is refused.
#ifndef BRIMGATE_RUNNER_SYSTEM_DESTINATION_H
#define BRIMGATE_RUNNER_SYSTEM_DESTINATION_H

#include <sys/types.h>

#include <string>

struct Destination {
    std::string given;  // as on the command line, for messages
    // The file written: for a stream, the name as given (the kernel follows
    // its links when it is opened); else the link-free name to rename onto.
    std::string path;
    bool stream = false;  // a character device or a FIFO
    bool exists = false;
    mode_t mode = 0;  // of an existing regular file, kept when it is replaced
    dev_t device = 0;
    ino_t inode = 0;
};

// RunError, one line naming `given`, for a directory, a block device, a
// socket, a chain of links that does not end, or a name that cannot be
// looked at.
Destination destinationOf(const std::string& given);

// Whether two destinations are one file, existing or about to be created.
bool sameFile(const Destination& a, const Destination& b);

#endif
