# Sourced by the benchmarks that serve files with nginx. `nginx_conf WORK` writes to standard
# output the configuration they share (one worker in the foreground, its files and temporary
# folders under WORK), with the caller's own http lines (logging, limits, servers) read from
# standard input inside the http block.
nginx_conf() {
  local work=$1
  cat <<CONF
worker_processes 1;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log warn;
events { worker_connections 1024; }
http {
  sendfile on;
  keepalive_requests 100000;
  default_type application/octet-stream;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
CONF
  cat
  echo "}"
}
