window.webkit.messageHandlers.bench.postMessage({ cmd: 'first' });
