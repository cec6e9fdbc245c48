-- The hosted backend's schema: the tables the terminal reads and writes, each row owned by
-- one user who alone can see and change it (row-level security on auth.uid()), and the
-- remote procedures. Apply it to your own backend project (SQL editor or psql); it can be
-- applied again to an existing project.

create extension if not exists pgcrypto;

-- ---------------------------------------------------------------------------------------
-- Tables
-- ---------------------------------------------------------------------------------------

create table if not exists public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  email text,
  display_name text,
  role text not null default 'user' check (role in ('user', 'admin')),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.user_consents (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  consent_type text not null,
  version text,
  accepted_at timestamptz not null default now(),
  primary key (user_id, consent_type)
);

create table if not exists public.accounts (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null default 'Paper',
  is_default boolean not null default false,
  balance double precision not null default 100000,
  initial_balance double precision not null default 100000,
  position_mode text not null default 'Netted' check (position_mode in ('Netted', 'Hedged')),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index if not exists accounts_one_default on public.accounts (user_id) where is_default;

create table if not exists public.orders (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  account_id uuid not null references public.accounts (id) on delete cascade,
  symbol text not null,
  side text not null,
  order_type text not null,
  status text not null,
  time_in_force text not null default 'Gtc',
  quantity double precision not null,
  filled_qty double precision not null default 0,
  price double precision,
  stop_price double precision,
  trail_percent double precision,
  filled_at timestamptz,
  parent_id uuid,
  position_id uuid,
  version bigint not null default 1,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists orders_account_status on public.orders (account_id, status);

create table if not exists public.positions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  account_id uuid not null references public.accounts (id) on delete cascade,
  symbol text not null,
  side text not null,
  quantity double precision not null,
  entry_price double precision not null,
  current_price double precision,
  opened_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists positions_account on public.positions (account_id);

create table if not exists public.closed_trades (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  account_id uuid not null references public.accounts (id) on delete cascade,
  symbol text not null,
  side text not null,
  quantity double precision not null,
  entry_price double precision not null,
  exit_price double precision not null,
  pnl double precision not null,
  pnl_pct double precision not null,
  commission double precision not null default 0,
  net_pnl double precision not null,
  entry_time timestamptz not null,
  exit_time timestamptz not null,
  duration_ms bigint not null,
  created_at timestamptz not null default now()
);
create index if not exists closed_trades_account on public.closed_trades (account_id, exit_time);

create table if not exists public.metrics_snapshots (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null,
  initial_balance double precision not null,
  payload jsonb not null,
  created_at timestamptz not null default now()
);
-- Projects made when the figures were one "metrics" column: they move to "payload".
alter table public.metrics_snapshots add column if not exists initial_balance double precision not null default 0;
alter table public.metrics_snapshots alter column initial_balance drop default;
alter table public.metrics_snapshots add column if not exists payload jsonb;
do $$
begin
  if exists (select 1 from information_schema.columns where table_schema = 'public'
              and table_name = 'metrics_snapshots' and column_name = 'metrics') then
    update public.metrics_snapshots set payload = coalesce(payload, metrics, '{}'::jsonb);
    alter table public.metrics_snapshots drop column metrics;
  end if;
end;
$$;
alter table public.metrics_snapshots alter column payload set not null;

create table if not exists public.user_settings (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  schema_version integer not null default 1,
  theme jsonb,
  panel_settings jsonb,
  filters jsonb,
  workspaces jsonb,
  charts jsonb,
  watchlist jsonb,
  default_qty jsonb,
  updated_at timestamptz not null default now()
);

create table if not exists public.alerts (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  payload jsonb not null,
  enabled boolean not null default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists public.journal_entries (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  entry jsonb not null,
  created_at timestamptz not null default now()
);

create table if not exists public.admin_audit_log (
  id bigint generated always as identity primary key,
  -- An administrator's entries outlive their account.
  actor_id uuid references auth.users (id) on delete set null,
  action text not null,
  target_user_id uuid,
  target_account_id uuid,
  details jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now()
);

-- Columns the paper account's rows carry; added here too so older projects gain them.
alter table public.accounts add column if not exists commission_taker_bps double precision;
alter table public.accounts add column if not exists commission_maker_bps double precision;
alter table public.accounts add column if not exists leverage double precision;
alter table public.orders add column if not exists client_event_id uuid;
alter table public.orders add column if not exists cancelled_at timestamptz;
alter table public.positions add column if not exists realized_pnl double precision not null default 0;
alter table public.positions add column if not exists commission double precision not null default 0;
alter table public.positions add column if not exists version bigint not null default 1;
alter table public.closed_trades add column if not exists tp_price double precision;
alter table public.closed_trades add column if not exists sl_price double precision;
alter table public.closed_trades add column if not exists notes text not null default '';

-- Every section of the settings row as the terminal writes it, each a JSON value.
alter table public.user_settings add column if not exists keybinds jsonb;
alter table public.user_settings add column if not exists window_geometries jsonb;
alter table public.user_settings add column if not exists screener jsonb;
alter table public.user_settings add column if not exists news jsonb;
do $$
begin
  if (select data_type from information_schema.columns where table_schema = 'public'
       and table_name = 'user_settings' and column_name = 'default_qty') <> 'jsonb' then
    alter table public.user_settings alter column default_qty type jsonb using to_jsonb(default_qty);
  end if;
end;
$$;

-- Projects made before the audit entries outlived their authors.
alter table public.admin_audit_log alter column actor_id drop not null;
alter table public.admin_audit_log drop constraint if exists admin_audit_log_actor_id_fkey;
alter table public.admin_audit_log add constraint admin_audit_log_actor_id_fkey
  foreign key (actor_id) references auth.users (id) on delete set null;

-- ---------------------------------------------------------------------------------------
-- Helpers and triggers
-- ---------------------------------------------------------------------------------------

create or replace function public.is_admin() returns boolean
language sql stable security definer set search_path = public, pg_temp as $$
  select exists (select 1 from public.profiles where id = auth.uid() and role = 'admin');
$$;

-- Every new user gets a profile row.
create or replace function public.handle_new_user() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  insert into public.profiles (id, email) values (new.id, new.email) on conflict (id) do nothing;
  return new;
end;
$$;
drop trigger if exists on_auth_user_created on auth.users;
create trigger on_auth_user_created after insert on auth.users
  for each row execute function public.handle_new_user();

-- A user changes their own profile but never their role; administrators (and the backend's
-- own service role, which has no auth.uid()) may. A row is made with the role "user" unless
-- they make it. The e-mail always follows the auth record, so nobody can take another's.
create or replace function public.guard_profile_role() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if auth.uid() is not null and not public.is_admin() then
    if tg_op = 'INSERT' and new.role is distinct from 'user' then
      raise exception 'only an administrator can change a role' using errcode = '42501';
    end if;
    if tg_op = 'UPDATE' and new.role is distinct from old.role then
      raise exception 'only an administrator can change a role' using errcode = '42501';
    end if;
  end if;
  new.email := (select u.email from auth.users u where u.id = new.id);
  new.updated_at := now();
  return new;
end;
$$;
drop trigger if exists profiles_guard_role on public.profiles;
create trigger profiles_guard_role before insert or update on public.profiles
  for each row execute function public.guard_profile_role();

-- A changed e-mail in the auth record is copied to the profile.
create or replace function public.handle_user_email_change() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  update public.profiles set email = new.email where id = new.id;
  return new;
end;
$$;
drop trigger if exists on_auth_user_email_changed on auth.users;
create trigger on_auth_user_email_changed after update of email on auth.users
  for each row when (new.email is distinct from old.email) execute function public.handle_user_email_change();

-- ---------------------------------------------------------------------------------------
-- Row-level security: each user sees and changes only their own rows
-- ---------------------------------------------------------------------------------------

alter table public.profiles enable row level security;
-- Users read and update their own row; they neither make nor remove one (the sign-up trigger
-- makes it, account deletion removes it), so a row cannot be deleted and made again as admin.
drop policy if exists profiles_own on public.profiles;
drop policy if exists profiles_own_read on public.profiles;
create policy profiles_own_read on public.profiles for select to authenticated using (id = auth.uid());
drop policy if exists profiles_own_update on public.profiles;
create policy profiles_own_update on public.profiles for update to authenticated
  using (id = auth.uid()) with check (id = auth.uid());
drop policy if exists profiles_admin_read on public.profiles;
create policy profiles_admin_read on public.profiles for select to authenticated using (public.is_admin());
drop policy if exists profiles_admin_update on public.profiles;
create policy profiles_admin_update on public.profiles for update to authenticated
  using (public.is_admin()) with check (public.is_admin());

do $$
declare
  t text;
begin
  foreach t in array array['user_consents', 'orders', 'positions', 'closed_trades',
                           'metrics_snapshots', 'user_settings', 'alerts', 'journal_entries'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('drop policy if exists %I on public.%I', t || '_own', t);
    execute format('create policy %I on public.%I for all to authenticated '
                   'using (user_id = auth.uid()) with check (user_id = auth.uid())', t || '_own', t);
  end loop;
end;
$$;

-- A user reads and updates their accounts and makes their first one; nobody removes one, so
-- the broker terms and fees an administrator set cannot be shed by deleting the row and making
-- it again (the terms columns themselves are guarded below).
alter table public.accounts enable row level security;
drop policy if exists accounts_own on public.accounts;
drop policy if exists accounts_own_read on public.accounts;
create policy accounts_own_read on public.accounts for select to authenticated using (user_id = auth.uid());
drop policy if exists accounts_own_update on public.accounts;
create policy accounts_own_update on public.accounts for update to authenticated
  using (user_id = auth.uid()) with check (user_id = auth.uid());
drop policy if exists accounts_own_first on public.accounts;
create policy accounts_own_first on public.accounts for insert to authenticated
  with check (user_id = auth.uid() and not exists (select 1 from public.accounts a where a.user_id = auth.uid()));

-- Orders, positions and closed trades belong to an account of the same user.
create or replace function public.guard_account_owner() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if not exists (select 1 from public.accounts where id = new.account_id and user_id = new.user_id) then
    raise exception 'account % does not belong to this user', new.account_id using errcode = '42501';
  end if;
  return new;
end;
$$;
do $$
declare
  t text;
begin
  foreach t in array array['orders', 'positions', 'closed_trades'] loop
    execute format('drop trigger if exists %I on public.%I', t || '_account_owner', t);
    execute format('create trigger %I before insert or update on public.%I '
                   'for each row execute function public.guard_account_owner()', t || '_account_owner', t);
  end loop;
end;
$$;

-- The audit log is read by administrators only and written only through log_admin_action.
alter table public.admin_audit_log enable row level security;
drop policy if exists admin_audit_log_read on public.admin_audit_log;
create policy admin_audit_log_read on public.admin_audit_log for select to authenticated using (public.is_admin());

-- ---------------------------------------------------------------------------------------
-- Remote procedures
-- ---------------------------------------------------------------------------------------

create or replace function public.log_admin_action(p_action text, p_target_user_id uuid default null,
                                                   p_target_account_id uuid default null,
                                                   p_details jsonb default '{}'::jsonb)
returns void language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if not public.is_admin() then
    raise exception 'not an administrator' using errcode = '42501';
  end if;
  insert into public.admin_audit_log (actor_id, action, target_user_id, target_account_id, details)
  values (auth.uid(), p_action, p_target_user_id, p_target_account_id, coalesce(p_details, '{}'::jsonb));
end;
$$;

-- Removes the calling user's authentication account and, through the cascades, every row of
-- theirs. The delete-account function calls it with the user's own token.
create or replace function public.delete_my_account() returns void
language plpgsql security definer set search_path = public, pg_temp as $$
declare
  me uuid := auth.uid();
begin
  if me is null then
    raise exception 'not signed in' using errcode = '42501';
  end if;
  delete from auth.users where id = me;
end;
$$;

-- ---------------------------------------------------------------------------------------
-- Privileges: nothing for anonymous callers, the table rights for signed-in users (the
-- policies above narrow them to their own rows).
-- ---------------------------------------------------------------------------------------

revoke all on all tables in schema public from anon;
revoke all on all functions in schema public from public, anon;
grant usage on schema public to authenticated;
revoke insert, delete, truncate on public.profiles from authenticated;
grant select, update on public.profiles to authenticated;
revoke delete on public.accounts from authenticated;
grant select, insert, update on public.accounts to authenticated;
grant select, insert, update, delete on public.user_consents, public.orders,
  public.positions, public.closed_trades, public.metrics_snapshots, public.user_settings, public.alerts,
  public.journal_entries to authenticated;
grant select on public.admin_audit_log to authenticated;
grant execute on function public.is_admin(), public.log_admin_action(text, uuid, uuid, jsonb),
  public.delete_my_account() to authenticated;

-- =======================================================================================
-- Administration: suspension, broker terms, per-account commission overrides and the
-- audit trail. Every check is made here on the server: the console only asks. Each
-- administrative change writes its audit entry from a trigger, in the same transaction as
-- the change, so no change goes unrecorded and no entry records a change that failed.
-- =======================================================================================

alter table public.profiles add column if not exists suspended boolean not null default false;
alter table public.profiles add column if not exists suspended_reason text;

-- Broker terms of a paper account; none means the defaults (10 bps, leverage 1).
alter table public.accounts add column if not exists commission_taker_bps double precision;
alter table public.accounts add column if not exists commission_maker_bps double precision;
alter table public.accounts add column if not exists leverage double precision;

-- The console reads the entry's time as "at".
alter table public.admin_audit_log add column if not exists at timestamptz generated always as (created_at) stored;
create index if not exists admin_audit_log_at on public.admin_audit_log (at desc);

create table if not exists public.account_commission_overrides (
  account_id uuid not null references public.accounts (id) on delete cascade,
  asset_class text not null check (asset_class in ('crypto', 'stock', 'etf', 'forex', 'commodity', 'index')),
  flat_usd double precision not null check (flat_usd >= 0 and flat_usd < 'Infinity'::double precision),
  charge_mode text not null check (charge_mode in ('per_side', 'once')),
  updated_at timestamptz not null default now(),
  primary key (account_id, asset_class)
);

-- An audit entry by the caller; only the triggers and procedures below write them. Changes
-- made by the backend's own service connection (no caller) are not console actions.
create or replace function public.write_admin_audit(p_action text, p_target_user_id uuid, p_target_account_id uuid,
                                                    p_details jsonb) returns void
language sql security definer set search_path = public, pg_temp as $$
  insert into public.admin_audit_log (actor_id, action, target_user_id, target_account_id, details)
  select auth.uid(), p_action, p_target_user_id, p_target_account_id, coalesce(p_details, '{}'::jsonb)
   where auth.uid() is not null;
$$;

-- Nobody but an administrator (or the backend's own service connection) suspends anyone,
-- the user themself included.
create or replace function public.guard_profile_suspension() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if auth.uid() is not null and not public.is_admin() then
    if (tg_op = 'INSERT' and (new.suspended or new.suspended_reason is not null))
       or (tg_op = 'UPDATE' and (new.suspended is distinct from old.suspended
                                 or new.suspended_reason is distinct from old.suspended_reason)) then
      raise exception 'only an administrator can suspend a user' using errcode = '42501';
    end if;
  end if;
  return new;
end;
$$;
drop trigger if exists profiles_guard_suspension on public.profiles;
create trigger profiles_guard_suspension before insert or update on public.profiles
  for each row execute function public.guard_profile_suspension();

create or replace function public.audit_profile_change() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if new.role is distinct from old.role then
    perform public.write_admin_audit('set_role', new.id, null, jsonb_build_object('new_role', new.role));
  end if;
  if new.suspended is distinct from old.suspended then
    perform public.write_admin_audit('set_suspended', new.id, null,
                                     jsonb_build_object('suspended', new.suspended, 'reason', new.suspended_reason));
  end if;
  return null;
end;
$$;
drop trigger if exists profiles_audit on public.profiles;
create trigger profiles_audit after update on public.profiles
  for each row execute function public.audit_profile_change();

-- Broker terms are set by administrators: an owner cannot lower their own commission or
-- raise their own leverage.
create or replace function public.guard_account_terms() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if auth.uid() is not null and not public.is_admin() then
    if (tg_op = 'INSERT' and (new.commission_taker_bps is not null or new.commission_maker_bps is not null
                              or new.leverage is not null))
       or (tg_op = 'UPDATE' and (new.commission_taker_bps is distinct from old.commission_taker_bps
                                 or new.commission_maker_bps is distinct from old.commission_maker_bps
                                 or new.leverage is distinct from old.leverage)) then
      raise exception 'only an administrator can change broker terms' using errcode = '42501';
    end if;
  end if;
  return new;
end;
$$;
drop trigger if exists accounts_guard_terms on public.accounts;
create trigger accounts_guard_terms before insert or update on public.accounts
  for each row execute function public.guard_account_terms();

create or replace function public.audit_account_terms() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if public.is_admin() and (new.commission_taker_bps is distinct from old.commission_taker_bps
                            or new.commission_maker_bps is distinct from old.commission_maker_bps
                            or new.leverage is distinct from old.leverage
                            or new.position_mode is distinct from old.position_mode) then
    perform public.write_admin_audit('set_broker_terms', null, new.id,
                                     jsonb_build_object('taker_bps', new.commission_taker_bps,
                                                        'maker_bps', new.commission_maker_bps,
                                                        'leverage', new.leverage,
                                                        'position_mode', new.position_mode));
  end if;
  return null;
end;
$$;
drop trigger if exists accounts_audit_terms on public.accounts;
create trigger accounts_audit_terms after update on public.accounts
  for each row execute function public.audit_account_terms();

create or replace function public.audit_commission_override() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  perform public.write_admin_audit('set_account_commission', null, new.account_id,
                                   jsonb_build_object('asset_class', new.asset_class, 'flat_usd', new.flat_usd,
                                                      'charge_mode', new.charge_mode));
  return null;
end;
$$;
drop trigger if exists account_commission_overrides_audit on public.account_commission_overrides;
create trigger account_commission_overrides_audit after insert or update on public.account_commission_overrides
  for each row execute function public.audit_commission_override();

-- Administrators read every account and set its terms; the overrides are theirs to write
-- and each owner may read their own.
drop policy if exists accounts_admin_read on public.accounts;
create policy accounts_admin_read on public.accounts for select to authenticated using (public.is_admin());
drop policy if exists accounts_admin_update on public.accounts;
create policy accounts_admin_update on public.accounts for update to authenticated
  using (public.is_admin()) with check (public.is_admin());

alter table public.account_commission_overrides enable row level security;
drop policy if exists account_commission_overrides_admin on public.account_commission_overrides;
create policy account_commission_overrides_admin on public.account_commission_overrides for all to authenticated
  using (public.is_admin()) with check (public.is_admin());
drop policy if exists account_commission_overrides_own_read on public.account_commission_overrides;
create policy account_commission_overrides_own_read on public.account_commission_overrides for select
  to authenticated using (exists (select 1 from public.accounts a where a.id = account_id and a.user_id = auth.uid()));

-- Consent rows as the terminal writes them: "owner", "kind", "version" and "accepted_at" in
-- milliseconds since 1970. The older names stay filled, and the owner is always the caller.
alter table public.user_consents add column if not exists owner uuid;
alter table public.user_consents add column if not exists kind text;
do $$
begin
  if (select data_type from information_schema.columns
       where table_schema = 'public' and table_name = 'user_consents' and column_name = 'accepted_at') <> 'bigint' then
    alter table public.user_consents alter column accepted_at drop default;
    alter table public.user_consents alter column accepted_at type bigint
      using (extract(epoch from accepted_at) * 1000)::bigint;
    alter table public.user_consents alter column accepted_at set default (extract(epoch from now()) * 1000)::bigint;
  end if;
end;
$$;
create or replace function public.fill_consent_row() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if new.owner is not null and new.owner is distinct from new.user_id then
    raise exception 'a consent is recorded only for its own user' using errcode = '42501';
  end if;
  new.owner := new.user_id;
  new.consent_type := coalesce(new.kind, new.consent_type);
  new.kind := new.consent_type;
  return new;
end;
$$;
drop trigger if exists user_consents_fill on public.user_consents;
create trigger user_consents_fill before insert or update on public.user_consents
  for each row execute function public.fill_consent_row();

-- Suspends or unsuspends a user; the profile trigger records it.
create or replace function public.admin_set_suspended(p_target_user_id uuid, p_suspended boolean,
                                                      p_reason text default null)
returns void language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if not public.is_admin() then
    raise exception 'not an administrator' using errcode = '42501';
  end if;
  update public.profiles set suspended = coalesce(p_suspended, false),
                             suspended_reason = case when p_suspended then p_reason end
   where id = p_target_user_id;
  if not found then
    raise exception 'no such user' using errcode = 'P0002';
  end if;
end;
$$;

-- Ends every session of a user (the admin-force-signout function calls it with the
-- administrator's own token) and records it.
create or replace function public.admin_force_signout(p_target_user_id uuid)
returns void language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if not public.is_admin() then
    raise exception 'not an administrator' using errcode = '42501';
  end if;
  if not exists (select 1 from auth.users where id = p_target_user_id) then
    raise exception 'no such user' using errcode = 'P0002';
  end if;
  if to_regclass('auth.refresh_tokens') is not null then
    execute 'update auth.refresh_tokens set revoked = true where user_id::text = $1::text' using p_target_user_id;
  end if;
  if to_regclass('auth.sessions') is not null then
    execute 'delete from auth.sessions where user_id = $1' using p_target_user_id;
  end if;
  perform public.write_admin_audit('force_signout', p_target_user_id, null, '{}'::jsonb);
end;
$$;

-- Every user with their last sign-in and how much they have done.
create or replace function public.admin_list_user_activity()
returns table (user_id uuid, last_sign_in_at timestamptz, trades_count bigint, scripts_count bigint)
language plpgsql stable security definer set search_path = public, pg_temp as $$
begin
  if not public.is_admin() then
    raise exception 'not an administrator' using errcode = '42501';
  end if;
  return query execute format(
    'select u.id, %s, (select count(*) from public.closed_trades t where t.user_id = u.id), %s from auth.users u '
    'order by u.id',
    case when exists (select 1 from information_schema.columns where table_schema = 'auth' and table_name = 'users'
                      and column_name = 'last_sign_in_at') then 'u.last_sign_in_at' else 'null::timestamptz' end,
    -- A user's scripts are their rows of the script tables (scripts_schema.sql), by owner.
    coalesce((select string_agg(format('(select count(*) from public.%I s where s.owner = u.id)', t), ' + ')
                from unnest(array['custom_indicators', 'custom_alerts', 'custom_screeners', 'custom_drawings',
                                  'custom_strategies']) t
               where to_regclass('public.' || t) is not null), '0::bigint'));
end;
$$;

revoke all on public.account_commission_overrides from anon;
grant select, insert, update, delete on public.account_commission_overrides to authenticated;
revoke all on function public.write_admin_audit(text, uuid, uuid, jsonb), public.guard_profile_suspension(),
  public.audit_profile_change(), public.guard_account_terms(), public.audit_account_terms(),
  public.audit_commission_override(), public.admin_set_suspended(uuid, boolean, text),
  public.admin_force_signout(uuid), public.admin_list_user_activity(), public.fill_consent_row() from public, anon;
grant execute on function public.admin_set_suspended(uuid, boolean, text), public.admin_force_signout(uuid),
  public.admin_list_user_activity() to authenticated;

-- The paper account's order events and daily snapshots: written by the backend's matching
-- worker and snapshot job, read by the owner's terminal.
create table if not exists public.order_events (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  account_id uuid not null references public.accounts (id) on delete cascade,
  order_id uuid not null,
  position_id uuid,
  exec_type text not null check (exec_type in ('New', 'Modify', 'Trigger', 'Activate', 'PartialFill', 'Fill',
                                                'Cancel', 'Reject', 'Expire')),
  ord_status text,
  symbol text not null,
  side text not null check (side in ('Buy', 'Sell')),
  order_type text not null,
  quantity double precision not null default 0,
  filled_qty double precision not null default 0,
  fill_qty double precision,
  fill_price double precision,
  price double precision,
  stop_price double precision,
  commission double precision,
  reason text,
  created_at timestamptz not null default now()
);
create index if not exists order_events_account_time on public.order_events (account_id, created_at desc);

create table if not exists public.account_snapshots (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  account_id uuid not null references public.accounts (id) on delete cascade,
  snapshot_date date not null,
  equity double precision not null,
  primary key (account_id, snapshot_date)
);

do $$
declare
  t text;
begin
  foreach t in array array['order_events', 'account_snapshots'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('drop policy if exists %I on public.%I', t || '_own_read', t);
    execute format('create policy %I on public.%I for select to authenticated using (user_id = auth.uid())',
                   t || '_own_read', t);
    execute format('revoke all on public.%I from anon', t);
    execute format('grant select on public.%I to authenticated', t);
  end loop;
end;
$$;

-- The flat fee per order of one asset class for one of the caller's own accounts; no row when
-- none is set (or the account is not the caller's).
create or replace function public.resolve_flat_commission(p_account_id uuid, p_asset_class text)
returns table (flat_usd double precision, charge_mode text)
language sql stable security definer set search_path = public, pg_temp as $$
  select o.flat_usd, o.charge_mode
  from public.account_commission_overrides o
  join public.accounts a on a.id = o.account_id
  where o.account_id = p_account_id and o.asset_class = p_asset_class and a.user_id = auth.uid()
    and o.flat_usd > 0;
$$;
revoke all on function public.resolve_flat_commission(uuid, text) from public, anon;
grant execute on function public.resolve_flat_commission(uuid, text) to authenticated;

-- =======================================================================================
-- Alerts and their deliveries, notification channels, saved themes, chart templates and the
-- economic calendar: the rest of what the terminal reads and writes. Each row belongs to
-- the user in "user_id" (the channels: "owner"), who alone reads and changes it.
-- =======================================================================================

-- The alert row as the terminal writes it: the condition's kind, symbol, timeframe and payload,
-- and the delivery flags.
alter table public.alerts alter column payload drop not null;
alter table public.alerts add column if not exists name text not null default '';
alter table public.alerts add column if not exists kind text;
alter table public.alerts add column if not exists symbol text;
alter table public.alerts add column if not exists timeframe text;
alter table public.alerts add column if not exists active boolean not null default true;
alter table public.alerts add column if not exists triggered boolean not null default false;
alter table public.alerts add column if not exists auto_reset boolean not null default false;
alter table public.alerts add column if not exists notify_in_app boolean not null default true;
alter table public.alerts add column if not exists notify_email boolean not null default false;
alter table public.alerts add column if not exists notify_sound boolean not null default true;
alter table public.alerts add column if not exists notify_popup_os boolean not null default false;
alter table public.alerts add column if not exists message text not null default '';
alter table public.alerts add column if not exists sound_id text;
alter table public.alerts add column if not exists channel_optouts jsonb not null default '[]'::jsonb;
alter table public.alerts add column if not exists trigger_time timestamptz;
alter table public.alerts add column if not exists expires_at timestamptz;

create table if not exists public.notification_channels (
  id uuid primary key default gen_random_uuid(),
  owner uuid not null default auth.uid() references auth.users (id) on delete cascade,
  kind text not null check (kind in ('discord', 'telegram', 'webhook')),
  name text not null,
  url text not null default '',
  telegram_chat_id text not null default '',
  enabled boolean not null default true,
  -- Filled by the delivery servers only.
  headers_encrypted text,
  fail_streak bigint not null default 0,
  last_delivery_at timestamptz,
  last_delivery_status text,
  created_at timestamptz not null default now()
);
create index if not exists notification_channels_owner on public.notification_channels (owner, created_at);

-- Which of the user's channels an alert is delivered to.
create table if not exists public.alert_channels (
  alert_id uuid not null references public.alerts (id) on delete cascade,
  channel_id uuid not null references public.notification_channels (id) on delete cascade,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  primary key (alert_id, channel_id)
);
create index if not exists alert_channels_user on public.alert_channels (user_id);

-- One row per fire; the terminal mirrors the fires it evaluates itself, the servers add theirs.
-- No reference to the alert: a fire outlives it, and may arrive before the alert's own row.
create table if not exists public.alert_fires (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  alert_id uuid not null,
  fired_at timestamptz not null default now(),
  symbol text not null default '',
  price double precision,
  message text not null default '',
  email_sent boolean not null default false,
  created_at timestamptz not null default now()
);
create index if not exists alert_fires_user_time on public.alert_fires (user_id, fired_at desc);

-- A symbol whose alert deliveries the user silenced until a time.
create table if not exists public.user_symbol_mutes (
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  symbol text not null,
  until timestamptz not null,
  reason text not null default 'toast_mute',
  primary key (user_id, symbol)
);

-- The terminal's heartbeat: the servers skip deliveries the running terminal shows itself.
create table if not exists public.alert_presence (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  last_seen timestamptz not null default now(),
  client_version text
);

create table if not exists public.saved_themes (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null,
  payload jsonb not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists saved_themes_user on public.saved_themes (user_id, updated_at desc);

create table if not exists public.chart_templates (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name text not null,
  payload jsonb not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index if not exists chart_templates_user on public.chart_templates (user_id, name);

-- Upcoming macro events, kept by the backend's own jobs: read by every signed-in user.
create table if not exists public.economic_calendar (
  id uuid primary key default gen_random_uuid(),
  event_name text not null,
  country text not null,
  importance smallint not null check (importance >= 0),
  scheduled_at timestamptz not null
);
create index if not exists economic_calendar_time on public.economic_calendar (scheduled_at);

create or replace function public.touch_updated_at() returns trigger
language plpgsql set search_path = public, pg_temp as $$
begin
  new.updated_at := now();
  return new;
end;
$$;
do $$
declare
  t text;
begin
  foreach t in array array['saved_themes', 'chart_templates'] loop
    execute format('drop trigger if exists %I on public.%I', t || '_touch', t);
    execute format('create trigger %I before insert or update on public.%I '
                   'for each row execute function public.touch_updated_at()', t || '_touch', t);
  end loop;
end;
$$;

-- A routing row links the user's own alert to the user's own channel.
create or replace function public.guard_alert_channel_owner() returns trigger
language plpgsql security definer set search_path = public, pg_temp as $$
begin
  if not exists (select 1 from public.alerts where id = new.alert_id and user_id = new.user_id)
     or not exists (select 1 from public.notification_channels where id = new.channel_id and owner = new.user_id) then
    raise exception 'alert % or channel % does not belong to this user', new.alert_id, new.channel_id
      using errcode = '42501';
  end if;
  return new;
end;
$$;
drop trigger if exists alert_channels_owner on public.alert_channels;
create trigger alert_channels_owner before insert or update on public.alert_channels
  for each row execute function public.guard_alert_channel_owner();

do $$
declare
  t text;
begin
  foreach t in array array['alerts', 'alert_channels', 'user_symbol_mutes', 'alert_presence', 'saved_themes',
                           'chart_templates'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('drop policy if exists %I on public.%I', t || '_own', t);
    execute format('create policy %I on public.%I for all to authenticated '
                   'using (user_id = auth.uid()) with check (user_id = auth.uid())', t || '_own', t);
  end loop;
end;
$$;
alter table public.notification_channels enable row level security;
drop policy if exists notification_channels_own on public.notification_channels;
create policy notification_channels_own on public.notification_channels for all to authenticated
  using (owner = auth.uid()) with check (owner = auth.uid());
-- A fire is a record: the user adds theirs and reads them, and changes none.
alter table public.alert_fires enable row level security;
drop policy if exists alert_fires_own_read on public.alert_fires;
create policy alert_fires_own_read on public.alert_fires for select to authenticated using (user_id = auth.uid());
drop policy if exists alert_fires_own_insert on public.alert_fires;
create policy alert_fires_own_insert on public.alert_fires for insert to authenticated
  with check (user_id = auth.uid());
alter table public.economic_calendar enable row level security;
drop policy if exists economic_calendar_read on public.economic_calendar;
create policy economic_calendar_read on public.economic_calendar for select to authenticated using (true);

revoke all on public.alert_channels, public.alert_fires, public.user_symbol_mutes, public.alert_presence,
  public.notification_channels, public.saved_themes, public.chart_templates, public.economic_calendar
  from anon, authenticated;
grant select, insert, update, delete on public.alert_channels, public.user_symbol_mutes, public.alert_presence,
  public.saved_themes, public.chart_templates to authenticated;
grant select, insert on public.alert_fires to authenticated;
grant select on public.economic_calendar to authenticated;
-- The delivery columns are the servers'.
grant select, delete on public.notification_channels to authenticated;
grant insert (id, owner, kind, name, url, telegram_chat_id, enabled),
  update (kind, name, url, telegram_chat_id, enabled) on public.notification_channels to authenticated;

-- A new alert and its routing in one transaction, as the caller (row-level security applies):
-- "alert_row" holds the alerts columns to set, "channel_ids" the channels it is delivered to.
create or replace function public.create_alert_with_channels(alert_row jsonb, channel_ids uuid[] default '{}')
returns void language plpgsql security invoker set search_path = public, pg_temp as $$
declare
  cols text;
  unknown text;
begin
  if jsonb_typeof(alert_row) is distinct from 'object' then
    raise exception 'alert_row must be an object' using errcode = '22023';
  end if;
  select string_agg(k, ', ') into unknown from jsonb_object_keys(alert_row) k
   where not exists (select 1 from information_schema.columns c
                      where c.table_schema = 'public' and c.table_name = 'alerts' and c.column_name = k);
  if unknown is not null then
    raise exception 'column % of relation "alerts" does not exist', unknown using errcode = '42703';
  end if;
  select string_agg(quote_ident(k), ', ') into cols from jsonb_object_keys(alert_row) k;
  execute format('insert into public.alerts (%s) select %s from jsonb_populate_record(null::public.alerts, $1)',
                 cols, cols) using alert_row;
  insert into public.alert_channels (alert_id, channel_id, user_id)
  select (alert_row ->> 'id')::uuid, c, auth.uid() from unnest(coalesce(channel_ids, '{}')) c
  on conflict do nothing;
end;
$$;
revoke all on function public.create_alert_with_channels(jsonb, uuid[]) from public, anon;
grant execute on function public.create_alert_with_channels(jsonb, uuid[]) to authenticated;

-- The realtime channel joins these tables; where the project publishes changes, they are in it.
do $$
declare
  t text;
begin
  if exists (select 1 from pg_publication where pubname = 'supabase_realtime') then
    foreach t in array array['orders', 'positions', 'closed_trades', 'accounts', 'order_events', 'alerts',
                             'alert_fires', 'user_settings', 'chart_templates'] loop
      if not exists (select 1 from pg_publication_tables where pubname = 'supabase_realtime'
                      and schemaname = 'public' and tablename = t) then
        execute format('alter publication supabase_realtime add table public.%I', t);
      end if;
    end loop;
  end if;
end;
$$;

-- =======================================================================================
-- Bounds on every text a user writes, in bytes: lists carry these texts, so one user's long
-- text must not outgrow another reader's answer. Applying the schema again brings rows
-- stored before a bound within it (cut on a character boundary) and validates the check, so
-- no stored row is past a bound afterwards.
-- =======================================================================================

-- The longest prefix of the text that holds at most `p_max_bytes` bytes of UTF-8, never cut
-- inside a character.
create or replace function public.clip_to_bytes(p_text text, p_max_bytes integer) returns text
language plpgsql immutable strict set search_path = pg_catalog, pg_temp as $$
declare
  r text := left(p_text, p_max_bytes);
begin
  while octet_length(r) > p_max_bytes loop
    -- A character is at most 4 bytes: dropping a quarter of the excess never drops too much.
    r := left(r, length(r) - greatest(1, (octet_length(r) - p_max_bytes) / 4));
  end loop;
  return r;
end;
$$;

-- Cuts the column's longer texts to the bound, then (re)adds the validated check
-- "<table>_<column>_size".
create or replace function public.bound_text_column(p_table text, p_column text, p_max_bytes integer) returns void
language plpgsql set search_path = public, pg_temp as $$
declare
  c text := p_table || '_' || p_column || '_size';
begin
  execute format('update public.%I set %I = public.clip_to_bytes(%I, %s) where octet_length(%I) > %s',
                 p_table, p_column, p_column, p_max_bytes, p_column, p_max_bytes);
  execute format('alter table public.%I drop constraint if exists %I', p_table, c);
  execute format('alter table public.%I add constraint %I check (octet_length(%I) <= %s)',
                 p_table, c, p_column, p_max_bytes);
end;
$$;
revoke all on function public.clip_to_bytes(text, integer), public.bound_text_column(text, text, integer)
  from public, anon, authenticated;

-- Names a person gives: 256 bytes for a person's or an account's name, 1024 for what names a
-- saved thing (an alert, a theme, a template, a channel, a metrics snapshot); codes such as a
-- side, status or kind 64; a symbol 256 (as the alert scripts'); an alert's message 4096 and a
-- fire's 8192 (the alert's message with what the fire adds); a channel's address 2048; a
-- closed trade's journal note 8192; an administrator's suspension reason 1024.
select public.bound_text_column('profiles', 'display_name', 256);
select public.bound_text_column('profiles', 'suspended_reason', 1024);
select public.bound_text_column('user_consents', 'consent_type', 64);
select public.bound_text_column('user_consents', 'kind', 64);
select public.bound_text_column('user_consents', 'version', 64);
select public.bound_text_column('accounts', 'name', 256);
select public.bound_text_column('orders', 'symbol', 256);
select public.bound_text_column('orders', 'side', 64);
select public.bound_text_column('orders', 'order_type', 64);
select public.bound_text_column('orders', 'status', 64);
select public.bound_text_column('orders', 'time_in_force', 64);
select public.bound_text_column('positions', 'symbol', 256);
select public.bound_text_column('positions', 'side', 64);
select public.bound_text_column('closed_trades', 'symbol', 256);
select public.bound_text_column('closed_trades', 'side', 64);
select public.bound_text_column('closed_trades', 'notes', 8192);
select public.bound_text_column('metrics_snapshots', 'name', 1024);
select public.bound_text_column('admin_audit_log', 'action', 256);
select public.bound_text_column('alerts', 'name', 1024);
select public.bound_text_column('alerts', 'kind', 64);
select public.bound_text_column('alerts', 'symbol', 256);
select public.bound_text_column('alerts', 'timeframe', 64);
select public.bound_text_column('alerts', 'message', 4096);
select public.bound_text_column('alerts', 'sound_id', 256);
select public.bound_text_column('notification_channels', 'name', 1024);
select public.bound_text_column('notification_channels', 'url', 2048);
select public.bound_text_column('notification_channels', 'telegram_chat_id', 128);
select public.bound_text_column('alert_fires', 'symbol', 256);
select public.bound_text_column('alert_fires', 'message', 8192);
select public.bound_text_column('user_symbol_mutes', 'symbol', 256);
select public.bound_text_column('user_symbol_mutes', 'reason', 64);
select public.bound_text_column('alert_presence', 'client_version', 64);
select public.bound_text_column('saved_themes', 'name', 1024);
select public.bound_text_column('chart_templates', 'name', 1024);

-- ---------------------------------------------------------------------------------------
-- Explicit revokes, whatever the project grants its API roles by default: no caller runs a
-- SECURITY DEFINER function that is not meant for them (triggers and helpers run inside the
-- server), and no API role may TRUNCATE, which row-level security does not cover.
-- ---------------------------------------------------------------------------------------
do $$
declare
  f regprocedure;
begin
  for f in select p.oid::regprocedure from pg_proc p join pg_namespace n on n.oid = p.pronamespace
            where n.nspname = 'public' and p.prosecdef loop
    execute format('revoke all on function %s from public, anon, authenticated', f);
  end loop;
end;
$$;
-- What a signed-in user may call; each checks the caller itself.
grant execute on function public.is_admin(), public.log_admin_action(text, uuid, uuid, jsonb),
  public.delete_my_account(), public.admin_set_suspended(uuid, boolean, text), public.admin_force_signout(uuid),
  public.admin_list_user_activity(), public.resolve_flat_commission(uuid, text) to authenticated;
revoke truncate, references, trigger on all tables in schema public from anon, authenticated;
