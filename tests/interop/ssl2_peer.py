"""Scapy's TLS automata as an SSL 2.0 peer on loopback.

    ssl2_peer.py server PORT CERTIFICATE KEY [authenticate]   echoes for one client after another
    ssl2_peer.py client PORT CONNECTIONS [CERTIFICATE KEY]    sends "hello" and reads an answer, on each connection
"""

import os
import sys

from scapy.layers.tls.automaton_cli import TLSClientAutomaton
from scapy.layers.tls.automaton_srv import TLSServerAutomaton
from scapy.layers.tls.handshake_sslv2 import SSLv2ClientHello

KINDS = [0x010080, 0x020080, 0x030080, 0x040080, 0x060040, 0x0700C0]


def serve(port, certificate, key, authenticate=None):
    TLSServerAutomaton(sport=int(port), mycert=certificate, mykey=key, client_auth=bool(authenticate)).run()


def connect(port, connections, certificate=None, key=None):
    for _ in range(int(connections)):
        client = TLSClientAutomaton(dport=int(port), version="sslv2", mycert=certificate, mykey=key,
                                    data=[b"hello", b"quit"])
        # The argument of this name takes no SSL 2.0 hello, and the default one offers a single kind.
        client.client_hello = SSLv2ClientHello(ciphers=KINDS, challenge=os.urandom(16))
        client.run()


{"server": serve, "client": connect}[sys.argv[1]](*sys.argv[2:])
