// veltrane-fftw-wisdom FOLDER: measures the effect's FFT plans on this machine
// as the plug-ins do and keeps FFTW's wisdom in FOLDER, in the file a
// process's wisdom cache reads (FftWisdomCache). The Debian package runs it
// once when it is installed, with the machine's cache folder, so that no
// user's first plug-in instance has to measure. Exit 0 when the file holds
// the plans, 1 when it could not be written, 2 on a usage error.

#include <cstdio>
#include <string>

#include <fftw3.h>

#include "engine/FftPlanBank.h"
#include "engine/FftWisdomCache.h"

int main (int argc, char** argv)
{
    if (argc != 2 || argv[1][0] != '/')
    {
        std::fprintf (stderr, "usage: veltrane-fftw-wisdom FOLDER (an absolute path)\n");
        return 2;
    }
    const std::string folder (argv[1]);

    // The same bound as a plug-in's own copy of FFTW, so that the plug-ins
    // take these plans as they are.
    vel::FftPlanBank::boundPlanningTimeOfPrivateCopy();
    vel::FftPlanBank::prepareStandardSizes ([&folder] { return vel::FftWisdomCache::in (folder); });

    // Whether this run wrote the file or an earlier one did (nothing new was
    // measured), it must now hold wisdom that FFTW accepts.
    const auto cache = vel::FftWisdomCache::in (folder);
    const auto wisdom = cache.file()->read();
    fftwf_forget_wisdom();
    if (! wisdom || fftwf_import_wisdom_from_string (wisdom->c_str()) == 0)
    {
        std::fprintf (stderr, "veltrane-fftw-wisdom: no usable wisdom in %s\n", cache.file()->path().c_str());
        return 1;
    }
    std::printf ("%s\n", cache.file()->path().c_str());
    return 0;
}
