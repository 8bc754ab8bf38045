#pragma once

// What the alerts of a platform need from the termination requests, beyond
// the seam (platform/platform.h).

namespace uk::platform {

// A descriptor that turns readable once a termination request has arrived and
// stays readable from then on, for an alert to wait on beside its input; -1
// before catchTerminationRequests() succeeded. Never read it: it is shared by
// every alert of the run.
int terminationWakeDescriptor();

}  // namespace uk::platform
