#pragma once
// Device-change broadcasts. A watcher thread follows the simulated machine: whenever a
// lettered volume appears or disappears, by this process or any other on the same host,
// every top-level window gets WM_DEVICECHANGE with DBT_DEVICEARRIVAL or
// DBT_DEVICEREMOVECOMPLETE (one message per volume that changed).

#include <functional>

namespace plat {

// Reads the machine's volumes on a thread of its own when there are many (their state
// takes a while to parse), for the watcher's baseline and the first storage queries to
// find them read. What they answer is the same; a state changed since is read again.
void ReadVolumesAhead();

// Starts the watcher; the volumes present now are the baseline and are not announced.
// A second start while it runs does nothing. False when the host cannot be watched.
bool StartDeviceNotifications();

// Ends and joins the watcher; safe to call when it does not run. It also stops at exit.
void StopDeviceNotifications();

// Called on the watcher thread, after its arrival broadcast, for a volume that had no file
// system when it got its letter (even if formatted since the watcher last looked): the
// system prompts to format it as it is attached. The toolkit, which draws that prompt,
// installs this and marshals the call to its own thread. Empty removes it.
using UnformattedVolumeListener = std::function<void(char letter)>;
void SetUnformattedVolumeListener(UnformattedVolumeListener listener);

}  // namespace plat
