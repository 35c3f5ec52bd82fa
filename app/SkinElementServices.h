#pragma once

// Hands the skin elements what lives above them: the analysis drawing of overview
// waveforms, the library's check of dragged data, and the library's covers.
void installSkinElementServices();
