import java.io.*;
import java.net.InetAddress;
import java.nio.file.*;
import java.security.*;
import java.security.cert.Certificate;
import java.security.cert.CertificateFactory;
import java.security.spec.PKCS8EncodedKeySpec;
import javax.net.ssl.*;

/**
 * Echoes lines over TLS, as client or server, one connection after the other. The line "rekey" is answered after a
 * key update or renegotiation.
 *
 * <p>Arguments: client|server, port, protocol, connections, root (PEM), own chain (PEM), own key (PKCS #8, DER).
 * The variables ALPN and SERVER_NAME add those extensions.
 */
public class Peer {
    public static void main(String[] args) throws Exception {
        int port = Integer.parseInt(args[1]);
        InetAddress loopback = InetAddress.getLoopbackAddress();
        SSLContext context = context(args[4], args[5], args[6]);
        SSLServerSocket listener = null;
        if (args[0].equals("server")) {
            listener = (SSLServerSocket) context.getServerSocketFactory().createServerSocket(port, 1, loopback);
            listener.setNeedClientAuth(true);
        }
        for (int left = Integer.parseInt(args[3]); left > 0; left--) {
            try (SSLSocket socket = (SSLSocket)
                    (listener != null ? listener.accept() : context.getSocketFactory().createSocket(loopback, port))) {
                socket.setEnabledProtocols(args[2].split(","));
                offerExtensions(socket);
                echo(socket);
            }
        }
    }

    static void offerExtensions(SSLSocket socket) {
        SSLParameters parameters = socket.getSSLParameters();
        String alpn = System.getenv("ALPN");
        String name = System.getenv("SERVER_NAME");
        if (alpn != null) parameters.setApplicationProtocols(alpn.split(","));
        if (name != null) parameters.setServerNames(java.util.List.of(new SNIHostName(name)));
        socket.setSSLParameters(parameters);
    }

    static void echo(SSLSocket socket) throws IOException {
        BufferedReader lines = new BufferedReader(new InputStreamReader(socket.getInputStream()));
        for (String line; (line = lines.readLine()) != null; ) {
            if (line.equals("rekey")) socket.startHandshake();
            socket.getOutputStream().write((line + "\n").getBytes());
        }
    }

    static SSLContext context(String rootFile, String chainFile, String keyFile) throws Exception {
        Certificate[] chain = certificates(chainFile);
        PrivateKey key = KeyFactory.getInstance(chain[0].getPublicKey().getAlgorithm())
                .generatePrivate(new PKCS8EncodedKeySpec(Files.readAllBytes(Path.of(keyFile))));
        KeyStore own = emptyStore();
        own.setKeyEntry("own", key, new char[0], chain);
        KeyManagerFactory keys = KeyManagerFactory.getInstance("SunX509");
        keys.init(own, new char[0]);

        KeyStore roots = emptyStore();
        roots.setCertificateEntry("root", certificates(rootFile)[0]);
        TrustManagerFactory trust = TrustManagerFactory.getInstance("PKIX");
        trust.init(roots);

        SSLContext context = SSLContext.getInstance("TLS");
        context.init(keys.getKeyManagers(), trust.getTrustManagers(), null);
        return context;
    }

    static KeyStore emptyStore() throws Exception {
        KeyStore store = KeyStore.getInstance("JKS");
        store.load(null, null);
        return store;
    }

    static Certificate[] certificates(String file) throws Exception {
        try (InputStream in = new FileInputStream(file)) {
            return CertificateFactory.getInstance("X.509").generateCertificates(in).toArray(new Certificate[0]);
        }
    }
}
