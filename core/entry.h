#pragma once
// The whole life of the process on the UI thread: creates every service in a fixed order, runs the
// message loop, stops background work and releases the services in reverse order.

namespace Core {

int applicationMain(int argc, char** argv);

} // namespace Core
