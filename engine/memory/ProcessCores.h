#pragma once
// The cores this process may run on: those of its affinity mask (taskset, a container's cpuset),
// which may be far fewer than the machine has. Threads past them only wait for each other and
// hold memory of their own meanwhile.

// Cores of the calling thread's affinity mask, at least 1; the machine's cores where the mask
// cannot be read.
int ProcessCores();
