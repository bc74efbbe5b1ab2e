// The HTTP side of sprites and backgrounds named by address.
#pragma once

// Fills the download hooks of the sprite and background tables.
void ImageDownloads_Install();
