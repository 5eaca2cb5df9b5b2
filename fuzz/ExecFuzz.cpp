// The whole road of one generation: the input is the settings file, and
// PluginExecKQ4 writes into a buffer exactly as large as the largest grid.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "GridInvariants.h"
#include "HostBuffer.h"
#include "QeltExports.h"
#include "ScratchFile.h"

using qelt_test::FillPattern;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    static const qelt_fuzz::ScratchFile File;
    // Allocated to the byte, so that a write past the largest grid is caught.
    static const std::unique_ptr<unsigned char[]> Buffer(new unsigned char[GridBufferMaxBytes]);

    File.Write(Data, Size);
    std::memset(Buffer.get(), FillPattern, GridBufferMaxBytes);
    const TSettingsFileRef Ref{File.Path16().c_str()};
    PluginExecKQ4(&Ref, reinterpret_cast<TGridBuffer*>(Buffer.get()));

    const std::string Faults = qelt_test::GridFaults(Buffer.get(), GridBufferMaxBytes, FillPattern);
    if (!Faults.empty()) qelt_fuzz::Fail(Faults.c_str());
    const std::string After = File.Read();
    if (After.size() != Size || (Size > 0 && std::memcmp(After.data(), Data, Size) != 0))
        qelt_fuzz::Fail("the settings file changed");
    return 0;
}
