// One program per program folder, and the channel through which a later
// start hands its command to that program: a name on the session bus, and a
// local socket in $XDG_RUNTIME_DIR for starts that see no bus. Both are the
// user's own: another user can neither reach nor drive the program.
#pragma once

#include "app/command_line.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>

// The program folder's lock, held for the whole run: an flock on a file in
// the user's runtime folder, named after the program folder (which is made
// only when something is first saved there). The kernel takes the lock
// atomically and lets it go when the process ends, however it ends, so two
// programs of the user never run on one folder.
class FolderLock {
public:
    // Unavailable: there is no private runtime folder for the lock file.
    // Failed: the lock file cannot be opened or locked (something else in
    // its place, such as a link), so whether a program holds the folder
    // cannot be told.
    enum class State { Taken, HeldElsewhere, Unavailable, Failed };

    // Tries once; never waits.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return FState; }
    // Why the lock is Unavailable or Failed.
    const std::string& error() const { return FError; }

private:
    int FFd = -1;
    State FState = State::Unavailable;
    std::string FError;
};

// Where the program running for a folder listens, and its lock. The names
// carry a hash of the user and the folder's canonical path, so each folder
// has its own program. The socket and the lock are in $XDG_RUNTIME_DIR when it is the
// user's own, else in /run/user/<uid>, else in /tmp/morunata-<uid>, made for
// the user alone; empty when none is private.
struct ChannelAddress {
    QString busName;
    std::string socketPath;
    std::string lockPath;
    std::string error; // why the paths are empty
};
ChannelAddress ChannelAddressOf(const std::string& folder);

enum class Delivery { Delivered, NoProgram, Failed };

// Hands a program command to the program running for the folder. NoProgram:
// nothing listens (yet, or any more). Needs a QCoreApplication.
Delivery SendCommand(const std::string& folder, morunata::Command command, std::string* error);

// Takes the commands of later starts for the program of this folder.
class InstanceServer {
public:
    // Applies one command; false when the program is ending and takes none.
    using Handler = std::function<bool(morunata::Command)>;

    InstanceServer(const std::string& folder, Handler handler);
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    bool listening() const;
    // Why nothing listens.
    const std::string& error() const;

    class Impl;

private:
    std::unique_ptr<Impl> FImpl;
};
