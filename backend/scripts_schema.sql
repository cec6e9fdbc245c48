-- The scripts' tables: the user's stored scripts (one table per kind), stars and reports of
-- public scripts, and the rows the script servers write for the user (alert events, automated
-- and paper orders, script errors, webhook secrets, server heartbeats). Apply after schema.sql;
-- it can be applied again to an existing project.
--
-- Rules: a script is read by its owner, and by every signed-in user once its owner made it
-- public; only the owner writes it, and nobody hands a row to someone else. The server-written
-- rows are read by their owner only; of those, the user changes only a webhook secret's
-- "enabled" flag. Anonymous callers reach nothing.

-- Milliseconds since the Unix epoch, the time form of these tables.
create or replace function public.epoch_ms() returns bigint language sql stable as $$
  select (extract(epoch from clock_timestamp()) * 1000)::bigint;
$$;

create or replace function public.touch_updated_at_ms() returns trigger
language plpgsql set search_path = public, pg_temp as $$
begin
  new.updated_at := public.epoch_ms();
  return new;
end;
$$;

do $$
declare
  t text;
begin
  foreach t in array array['custom_indicators', 'custom_alerts', 'custom_screeners', 'custom_drawings',
                           'custom_strategies'] loop
    execute format($f$
      create table if not exists public.%I (
        id uuid primary key default gen_random_uuid(),
        owner uuid not null default auth.uid() references auth.users (id) on delete cascade,
        name text not null,
        source text not null,
        runs_on text not null default 'chart' check (runs_on in ('chart', 'vps', 'both')),
        content_hash bigint,
        spec_version integer not null default 1,
        visibility text not null default 'private' check (visibility in ('private', 'public')),
        updated_at bigint not null default public.epoch_ms()
      )$f$, t);
    -- A source past what any run accepts is refused here, so one row cannot make every reader of
    -- the public library download it. Not validated against rows already stored, so applying
    -- again never fails; changing such a row must bring it under the cap.
    execute format('alter table public.%I drop constraint if exists %I', t, t || '_source_size');
    execute format('alter table public.%I add constraint %I check (octet_length(source) <= 1048576) not valid',
                   t, t || '_source_size');
    -- The name, the one other free text, is bounded too: every list carries it, so one long
    -- name must not outgrow a reader's list. 1024 bytes holds any name the terminal saves. A
    -- name stored before the bound is cut to it here, so the check holds for every row.
    perform public.bound_text_column(t, 'name', 1024);
    execute format('create index if not exists %I on public.%I (owner, updated_at desc)', t || '_owner_idx', t);
    execute format('create index if not exists %I on public.%I (visibility, updated_at desc)', t || '_public_idx', t);
    execute format('drop trigger if exists %I on public.%I', t || '_touch', t);
    execute format('create trigger %I before insert or update on public.%I '
                   'for each row execute function public.touch_updated_at_ms()', t || '_touch', t);
    execute format('alter table public.%I enable row level security', t);
    execute format('drop policy if exists %I on public.%I', t || '_read', t);
    execute format('create policy %I on public.%I for select to authenticated '
                   'using (owner = auth.uid() or visibility = ''public'')', t || '_read', t);
    execute format('drop policy if exists %I on public.%I', t || '_insert', t);
    execute format('create policy %I on public.%I for insert to authenticated with check (owner = auth.uid())',
                   t || '_insert', t);
    execute format('drop policy if exists %I on public.%I', t || '_update', t);
    execute format('create policy %I on public.%I for update to authenticated '
                   'using (owner = auth.uid()) with check (owner = auth.uid())', t || '_update', t);
    execute format('drop policy if exists %I on public.%I', t || '_delete', t);
    execute format('create policy %I on public.%I for delete to authenticated using (owner = auth.uid())',
                   t || '_delete', t);
  end loop;
end;
$$;

-- Only alert scripts carry the watched symbol and timeframe and the armed flag.
alter table public.custom_alerts add column if not exists symbol text;
alter table public.custom_alerts add column if not exists timeframe text;
alter table public.custom_alerts add column if not exists enabled boolean not null default false;
-- Short codes, bounded in bytes like the other texts (a symbol such as "BTCUSDT", a timeframe
-- such as "4h").
select public.bound_text_column('custom_alerts', 'symbol', 256);
select public.bound_text_column('custom_alerts', 'timeframe', 64);

-- A star or report names a script of any kind by its id.
create table if not exists public.script_stars (
  owner uuid not null default auth.uid() references auth.users (id) on delete cascade,
  script_id uuid not null,
  starred_at bigint not null default public.epoch_ms(),
  primary key (owner, script_id)
);
create table if not exists public.script_reports (
  id uuid primary key default gen_random_uuid(),
  owner uuid not null default auth.uid() references auth.users (id) on delete cascade,
  script_id uuid not null,
  reason text not null,
  status text not null default 'pending',
  at bigint not null default public.epoch_ms()
);

-- Written by the script servers (the service role), read by the user they belong to.
create table if not exists public.alert_events (
  id uuid primary key default gen_random_uuid(),
  owner uuid not null references auth.users (id) on delete cascade,
  at bigint not null default public.epoch_ms(),
  source_id text not null,
  symbol text not null,
  message text not null,
  kind text not null
);
create table if not exists public.auto_orders (
  id uuid primary key default gen_random_uuid(),
  owner uuid not null references auth.users (id) on delete cascade,
  client_order_id text not null,
  exchange_order_id text,
  exchange text not null,
  symbol text not null,
  side text not null,
  qty double precision not null,
  price double precision,
  notional_usd double precision not null,
  status text not null,
  filled_qty double precision not null default 0,
  filled_avg_price double precision,
  block_reason text,
  origin text not null,
  created_at bigint not null default public.epoch_ms(),
  updated_at bigint not null default public.epoch_ms()
);
create table if not exists public.paper_orders (
  id uuid primary key default gen_random_uuid(),
  owner uuid not null references auth.users (id) on delete cascade,
  client_order_id text not null,
  symbol text not null,
  side text not null,
  qty double precision not null,
  price double precision,
  notional_usd double precision not null,
  status text not null,
  filled_qty double precision not null default 0,
  filled_avg_price double precision,
  block_reason text,
  created_at bigint not null default public.epoch_ms(),
  updated_at bigint not null default public.epoch_ms()
);
create table if not exists public.script_errors (
  id uuid primary key default gen_random_uuid(),
  owner uuid not null references auth.users (id) on delete cascade,
  script_id uuid not null,
  script_kind text not null,
  at bigint not null default public.epoch_ms(),
  message text not null,
  category text not null,
  span_line bigint,
  span_col bigint
);
create table if not exists public.webhook_secrets (
  id uuid primary key default gen_random_uuid(),
  owner uuid not null references auth.users (id) on delete cascade,
  token text not null unique default replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', ''),
  label text,
  enabled boolean not null default true,
  allow_auto_order boolean not null default false,
  created_at bigint not null default public.epoch_ms(),
  last_used_at bigint
);
-- Heartbeats of the shared script servers: no user's data, readable by every signed-in user.
create table if not exists public.vps_health (
  instance_id text not null,
  at bigint not null,
  uptime_secs bigint,
  scripts_active integer,
  queue_depth integer,
  cpu_pct real,
  mem_mb integer,
  primary key (instance_id, at)
);

do $$
declare
  t text;
begin
  foreach t in array array['script_stars', 'script_reports'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('drop policy if exists %I on public.%I', t || '_own', t);
    execute format('create policy %I on public.%I for all to authenticated '
                   'using (owner = auth.uid()) with check (owner = auth.uid())', t || '_own', t);
  end loop;
  foreach t in array array['alert_events', 'auto_orders', 'paper_orders', 'script_errors', 'webhook_secrets'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('drop policy if exists %I on public.%I', t || '_own_read', t);
    execute format('create policy %I on public.%I for select to authenticated using (owner = auth.uid())',
                   t || '_own_read', t);
  end loop;
end;
$$;
alter table public.webhook_secrets enable row level security;
drop policy if exists webhook_secrets_own_update on public.webhook_secrets;
create policy webhook_secrets_own_update on public.webhook_secrets for update to authenticated
  using (owner = auth.uid()) with check (owner = auth.uid());
alter table public.vps_health enable row level security;
drop policy if exists vps_health_read on public.vps_health;
create policy vps_health_read on public.vps_health for select to authenticated using (true);

-- A report's reason, written by the reporter, and its status (64 bytes, a code).
select public.bound_text_column('script_reports', 'reason', 4096);
select public.bound_text_column('script_reports', 'status', 64);

-- A report is a flag for moderators: the reporter cannot settle it themself.
create or replace function public.guard_script_report() returns trigger
language plpgsql set search_path = public, pg_temp as $$
begin
  if auth.uid() is not null and new.status <> 'pending' then
    raise exception 'a report starts as pending' using errcode = '42501';
  end if;
  return new;
end;
$$;
drop trigger if exists script_reports_pending on public.script_reports;
create trigger script_reports_pending before insert or update on public.script_reports
  for each row execute function public.guard_script_report();

revoke all on public.custom_indicators, public.custom_alerts, public.custom_screeners, public.custom_drawings,
  public.custom_strategies, public.script_stars, public.script_reports, public.alert_events, public.auto_orders,
  public.paper_orders, public.script_errors, public.webhook_secrets, public.vps_health from anon, authenticated;
revoke all on function public.epoch_ms(), public.touch_updated_at_ms(), public.guard_script_report()
  from public, anon;
grant select, insert, update, delete on public.custom_indicators, public.custom_alerts, public.custom_screeners,
  public.custom_drawings, public.custom_strategies, public.script_stars to authenticated;
grant select, insert on public.script_reports to authenticated;
grant select on public.alert_events, public.auto_orders, public.paper_orders, public.script_errors,
  public.vps_health to authenticated;
-- The token is set by the servers; the user only switches a secret on or off.
grant select on public.webhook_secrets to authenticated;
grant update (enabled) on public.webhook_secrets to authenticated;
grant execute on function public.epoch_ms() to authenticated;

-- The account-wide switch of automated orders; the user writes it on their own account row
-- (the accounts policies of schema.sql).
alter table public.accounts add column if not exists auto_order_global boolean not null default false;

-- Row-level security does not cover TRUNCATE: no API role may, whatever the defaults grant.
revoke truncate, references, trigger on all tables in schema public from anon, authenticated;
