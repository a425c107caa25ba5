#pragma once
// The player only plays sound, yet Qt's GStreamer backend watches every kind of device, and a
// provider of video devices may start a GPU stack to list them (the Vulkan one loads every
// Vulkan driver and, through the software one, LLVM). This leaves those providers out.

namespace djfetch {

// Call once before the media backend's devices are first asked for (GStreamer backend only):
// the device providers that list no audio devices are ranked out of the device monitors.
void LeaveOutVideoDeviceProviders();

}  // namespace djfetch
