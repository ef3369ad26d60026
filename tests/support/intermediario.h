// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A TCP relay between the tests and their server, on 127.0.0.1, that can stop forwarding at any moment while it
// keeps every connection open: the server as a desk sees it when a cable is pulled or a VPN drops, with nothing
// closing on either side. POSIX only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

class Intermediario
{
public:
    explicit Intermediario(int porta_destino) : destino_(porta_destino)
    {
        escuta_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in endereco{};
        endereco.sin_family = AF_INET;
        endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t tamanho = sizeof endereco;
        if (::bind(escuta_, reinterpret_cast<sockaddr *>(&endereco), tamanho) == 0 && ::listen(escuta_, 16) == 0 &&
            ::getsockname(escuta_, reinterpret_cast<sockaddr *>(&endereco), &tamanho) == 0)
            porta_ = ntohs(endereco.sin_port);
        fio_ = std::thread([this] { correr(); });
    }
    ~Intermediario()
    {
        fim_ = true;
        fio_.join();
        for (const auto &[a, b] : pares_) {
            if (a >= 0)
                ::close(a);
            if (b >= 0)
                ::close(b);
        }
        ::close(escuta_);
    }
    Intermediario(const Intermediario &) = delete;
    Intermediario &operator=(const Intermediario &) = delete;

    int porta() const { return porta_; }
    // From now on nothing crosses, either way; connections made later are taken and left unanswered.
    void congelar() { congelado_ = true; }

private:
    void correr()
    {
        std::vector<int> parados;
        while (!fim_) {
            std::vector<pollfd> alvos{{escuta_, POLLIN, 0}};
            if (!congelado_) {
                for (const auto &[a, b] : pares_) {
                    alvos.push_back({a, POLLIN, 0});
                    alvos.push_back({b, POLLIN, 0});
                }
            }
            if (::poll(alvos.data(), alvos.size(), 100) <= 0)
                continue;
            if (alvos[0].revents & POLLIN) {
                const int cliente = ::accept(escuta_, nullptr, nullptr);
                if (congelado_) {
                    parados.push_back(cliente);
                } else {
                    const int servidor = ::socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in endereco{};
                    endereco.sin_family = AF_INET;
                    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    endereco.sin_port = htons(static_cast<uint16_t>(destino_));
                    ::connect(servidor, reinterpret_cast<sockaddr *>(&endereco), sizeof endereco);
                    pares_.emplace_back(cliente, servidor);
                }
            }
            for (size_t i = 1; i < alvos.size(); ++i) {
                if (!(alvos[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                auto &par = pares_[(i - 1) / 2];
                int &de = alvos[i].fd == par.first ? par.first : par.second;
                const int para = &de == &par.first ? par.second : par.first;
                char bytes[65536];
                const ssize_t lidos = ::read(de, bytes, sizeof bytes);
                if (lidos <= 0) {
                    // Closed on one side: closed on the other as well, as a relay does.
                    if (para >= 0)
                        ::shutdown(para, SHUT_WR);
                    ::close(de);
                    de = -1;
                    continue;
                }
                for (ssize_t escritos = 0; para >= 0 && escritos < lidos;) {
                    const ssize_t n = ::write(para, bytes + escritos, static_cast<size_t>(lidos - escritos));
                    if (n <= 0)
                        break;
                    escritos += n;
                }
            }
        }
        for (const int cliente : parados)
            ::close(cliente);
    }

    int destino_;
    int escuta_ = -1;
    int porta_ = 0;
    std::atomic<bool> congelado_{false};
    std::atomic<bool> fim_{false};
    std::vector<std::pair<int, int>> pares_;
    std::thread fio_;
};
