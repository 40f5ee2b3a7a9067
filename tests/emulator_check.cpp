// The first program a cross build's tests run under their emulator
// (cmake/emulator.cmake): it starts a thread, as the test programs do, and
// waits for it. An emulator that cannot run it cannot run the suite.
#include <cstdio>
#include <thread>

int main() {
    bool ran = false;
    std::thread thread([&ran] { ran = true; });
    thread.join();
    std::puts(ran ? "a thread started and ended" : "the thread did not run");
    return ran ? 0 : 1;
}
