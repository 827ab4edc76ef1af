// The floor for the window's start-up: the least an SDL2 program can do to show the editor's
// picture. It opens a window of the size the editor picks, fills a 320 x 200 streaming texture
// from an 8-bit buffer through a 256-entry palette, presents it once and waits in SDL_WaitEvent
// until a key or a close request. `bare_sdl software` takes the renderer the editor uses (the
// software renderer on the window's own surface); `bare_sdl` alone lets SDL choose (GL).
#include <SDL.h>
#include <array>
#include <cstdint>
#include <cstring>

int main(int argc, char** argv) {
    const bool software = argc > 1 && std::strcmp(argv[1], "software") == 0;
    if (software) {
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Rect usable{};
    int width = 640;
    int height = 480;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
        for (const int k : {3, 4, 5}) {
            if (320 * k <= usable.w && 240 * k <= usable.h) width = 320 * k, height = 240 * k;
        }
    }
    SDL_Window* window = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height, SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, 320, 200)
                                    : nullptr;
    if (texture == nullptr) return 1;

    static std::array<std::uint8_t, 320 * 200> pixels{};
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i % 251);
    std::array<std::uint32_t, 256> palette{};
    for (std::uint32_t i = 0; i < 256; ++i)
        palette[i] = 0xFF000000u | (i << 16) | (i << 8) | i;
    void* target = nullptr;
    int pitch = 0;
    SDL_LockTexture(texture, nullptr, &target, &pitch);
    for (int y = 0; y < 200; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) + y * pitch);
        for (int x = 0; x < 320; ++x)
            row[x] = palette[pixels[static_cast<std::size_t>(y * 320 + x)]];
    }
    SDL_UnlockTexture(texture);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);

    SDL_Event event;
    while (SDL_WaitEvent(&event) != 0) {
        if (event.type == SDL_QUIT || event.type == SDL_KEYDOWN) break;
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
