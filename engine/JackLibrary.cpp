/*
 * Resolves libjack's functions by name at run time into one table for the whole process, so
 * nothing has to be linked against it. The first call of get() does the loading, and its outcome,
 * success or failure, holds until the process ends. openClient and closeClient wrap two of the
 * resolved functions to keep the count of open clients, which is right only if clients are opened
 * and closed through them.
 */
#include "JackLibrary.h"

#include <dlfcn.h>

namespace corvane
{
namespace
{
// The target type is deduced from the table's member; dlsym checks only the name, so a wrong
// signature there would compile.
template <typename Function>
bool find (void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function> (dlsym (library, name));
    return function != nullptr;
}

/** libjack writes its complaints to stderr (a server that went away makes it
    complain at every try); the device reports what matters itself. */
void quiet (const char*) {}

bool load (JackLibrary& jack)
{
    // Never closed: its threads and callbacks may outlive any one device.
    void* library = dlopen ("libjack.so.0", RTLD_LAZY);
    if (library == nullptr)
        library = dlopen ("libjack.so", RTLD_LAZY);
    if (library == nullptr)
        return false;

    // The chain stops at the first missing name and leaves the later pointers unset, so a partly
    // filled table must not be used.
    const bool complete = find (library, "jack_client_open", jack.clientOpen) && find (library, "jack_client_close", jack.clientClose) &&
        find (library, "jack_activate", jack.activate) && find (library, "jack_deactivate", jack.deactivate) &&
        find (library, "jack_get_buffer_size", jack.getBufferSize) && find (library, "jack_get_sample_rate", jack.getSampleRate) &&
        find (library, "jack_on_shutdown", jack.onShutdown) && find (library, "jack_on_info_shutdown", jack.onInfoShutdown) &&
        find (library, "jack_set_process_callback", jack.setProcessCallback) &&
        find (library, "jack_set_port_connect_callback", jack.setPortConnectCallback) &&
        find (library, "jack_set_xrun_callback", jack.setXrunCallback) &&
        find (library, "jack_set_error_function", jack.setErrorFunction) && find (library, "jack_port_register", jack.portRegister) &&
        find (library, "jack_port_get_buffer", jack.portGetBuffer) && find (library, "jack_port_name", jack.portName) &&
        find (library, "jack_port_connected", jack.portConnected) &&
        find (library, "jack_port_get_latency_range", jack.portGetLatencyRange) && find (library, "jack_get_ports", jack.getPorts) &&
        find (library, "jack_connect", jack.connect) && find (library, "jack_free", jack.free);
    // Called through the table itself, hence only once every pointer is known to be set.
    if (complete)
        jack.setErrorFunction (quiet);
    return complete;
}
} // namespace

jack_client_t* JackLibrary::openClient (const char* name) const
{
    // The call requires a status, but only the returned pointer decides.
    jack_status_t status {};
    auto* client = clientOpen (name, JackNoStartServer, &status);
    if (client != nullptr)
        ++openClients;
    return client;
}

void JackLibrary::closeClient (jack_client_t* client) const
{
    clientClose (client);
    --openClients;
}

const JackLibrary* JackLibrary::get()
{
    static JackLibrary jack;
    // Initialised after the table it fills, and once only, even when threads make the first call
    // together.
    static const bool loaded = load (jack);
    return loaded ? &jack : nullptr;
}

} // namespace corvane
